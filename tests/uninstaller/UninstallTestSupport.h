// Helpers of the uninstaller tests: scratch folders, files, links to user
// files (a junction where the system makes one, a host symbolic link under
// Wine), saved registry records, running programs and a wait for files to go.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "system/UniqueHandle.h"

#include <string>
#include <vector>

namespace uninstalltest {

// A new folder below the temp folder, unique per call; removed with
// everything in it (links removed, never followed) when the object goes away.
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

// Removes a file, link or folder tree without following links.
void RemoveTree(const std::wstring& path);

bool WriteFileBytes(const std::wstring& path, const std::string& bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
std::string ReadFileBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
bool MakeFolders(const std::wstring& folder);

// Every entry below `root` (files and folders), relative, sorted.
std::vector<std::wstring> ListTree(const std::wstring& root);

enum class LinkKind { None, Junction, HostSymlink };

// Makes `link` a link to the folder `target`: a junction
// (FSCTL_SET_REPARSE_POINT) where the system supports one, otherwise under
// Wine a host symbolic link made with the host's "ln -s" through the Z: drive.
LinkKind CreateFolderLink(const std::wstring& link, const std::wstring& target);
const char* LinkKindName(LinkKind kind);

// Host path of a Windows path under Wine (wine_get_unix_file_name); empty elsewhere.
std::string HostPath(const std::wstring& path);

// Starts `program` with `arguments` (and one extra environment variable when
// given); the process handle, invalid when the start failed.
CUniqueHandle StartProgram(const std::wstring& program, const std::wstring& arguments,
                    const wchar_t* environmentName = nullptr, const wchar_t* environmentValue = nullptr);

// Waits until `path` no longer exists, at most `timeoutMs`. True when gone.
bool WaitUntilGone(const std::wstring& path, DWORD timeoutMs);

// Waits until `path` exists, at most `timeoutMs`. True when present.
bool WaitUntilPresent(const std::wstring& path, DWORD timeoutMs);

// The folder of the running test program (helpers are built beside it).
std::wstring TestProgramFolder();

// Saves a registry key's string values (one level) and puts them back, or
// removes the key when it did not exist, when the object goes away.
class CRegistryKeyBackup {
public:
    CRegistryKeyBackup(HKEY root, const std::wstring& subkey);
    ~CRegistryKeyBackup();
    CRegistryKeyBackup(const CRegistryKeyBackup&) = delete;
    CRegistryKeyBackup& operator=(const CRegistryKeyBackup&) = delete;

private:
    HKEY m_hRoot;
    std::wstring m_strSubkey;
    bool m_bExisted = false;
    std::vector<std::pair<std::wstring, std::wstring>> m_values;
};

bool SetRegistryString(HKEY root, const std::wstring& subkey, const std::wstring& name, const std::wstring& value);
bool RegistryValueExists(HKEY root, const std::wstring& subkey, const std::wstring& name);
bool RegistryKeyExists(HKEY root, const std::wstring& subkey);

}  // namespace uninstalltest
