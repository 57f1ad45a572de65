// Helpers of the installer tests: unique scratch folders, small files, shortcut
// read-back and registry clean-up. Everything works on UTF-16 paths.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace installtest {

// A new folder below the temp folder, named after `stem` and unique per call;
// removed with everything in it when the object goes away.
class CScratchFolder {
public:
    explicit CScratchFolder(const std::wstring& stem);
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    const std::wstring& path() const { return m_strPath; }

private:
    std::wstring m_strPath;
};

// Deletes a file or a folder tree (read-only attributes cleared first).
void RemoveTree(const std::wstring& path);

// Creates the folders of `path`'s parent as needed and writes `bytes`.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
bool IsFolder(const std::wstring& path);
bool MakeFolders(const std::wstring& folder);

// Every file below `root`, as paths relative to it ("data\lang\zh-CN.txt"), sorted.
std::vector<std::wstring> ListFiles(const std::wstring& root);

// A small product tree as the package carries it: TavrinIP.exe, UnInstall.exe,
// Uninstall.bat, the two OEM files, a subfolder two levels deep, and the
// dot-named ".hidden" file and ".cache" folder that must not be installed.
// `tag` goes into every file's content so that tests see which copy is where.
void MakeProductTree(const std::wstring& sourceFolder, const std::string& tag);

// The files MakeProductTree makes that an install must copy, relative, sorted.
std::vector<std::wstring> InstalledProductFiles();

struct CShortcutInfo {
    std::wstring target;
    std::wstring workingFolder;
    std::wstring arguments;
    WORD hotkey = 0;
};

// Loads a .lnk through IShellLinkW; false when it cannot be loaded. The
// target comes from the link's item list (see the .cpp for why).
bool ReadShortcut(const std::wstring& file, CShortcutInfo& info);

// The file-system path of a shell folder id (CSIDL), empty on failure.
std::wstring ShellFolder(int folderId);

// Registry helpers for checks and clean-up.
bool ReadRegString(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value);
bool ReadRegDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& value);
bool KeyExists(HKEY root, const std::wstring& key);
void DeleteKeyTree(HKEY root, const std::wstring& key);

// Local yyyymmdd of seconds since 1970, as the uninstall entry writes it.
std::wstring LocalDate(std::int64_t secondsSince1970);

// Folder of the running test program (the build's bin folder).
std::wstring TestProgramFolder();

}  // namespace installtest
