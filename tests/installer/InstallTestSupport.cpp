// Helpers of the installer tests; see InstallTestSupport.h.
#include "tests/installer/InstallTestSupport.h"

#include "system/UniqueHandle.h"

#include <shlobj.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <cwchar>

namespace installtest {

namespace {

std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring folder(buffer, length);
    while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
    return folder;
}

void CollectFiles(const std::wstring& root, const std::wstring& relative, std::vector<std::wstring>& files) {
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    WIN32_FIND_DATAW entry{};
    CUniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!find) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectFiles(root, path, files);
        else
            files.push_back(path);
    } while (::FindNextFileW(find.get(), &entry));
}

}  // namespace

CScratchFolder::CScratchFolder(const std::wstring& stem) {
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[48] = {};
    std::swprintf(suffix, 48, L"-%lu-%lu-%u", ::GetCurrentProcessId(), ::GetTickCount(), counter++);
    m_strPath = TempFolder() + L"\\" + stem + suffix;
    RemoveTree(m_strPath);
    MakeFolders(m_strPath);
}

CScratchFolder::~CScratchFolder() { RemoveTree(m_strPath); }

void RemoveTree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::DeleteFileW(path.c_str());
        return;
    }
    std::vector<std::wstring> children;
    {
        WIN32_FIND_DATAW entry{};
        CUniqueFindHandle find(::FindFirstFileW((path + L"\\*").c_str(), &entry));
        if (find) {
            do {
                const std::wstring name = entry.cFileName;
                if (name != L"." && name != L"..") children.push_back(path + L"\\" + name);
            } while (::FindNextFileW(find.get(), &entry));
        }
    }
    for (const std::wstring& child : children) RemoveTree(child);
    ::RemoveDirectoryW(path.c_str());
}

bool MakeFolders(const std::wstring& folder) {
    if (folder.empty() || IsFolder(folder)) return true;
    const size_t slash = folder.rfind(L'\\');
    if (slash != std::wstring::npos && slash > 2) MakeFolders(folder.substr(0, slash));
    return ::CreateDirectoryW(folder.c_str(), nullptr) || IsFolder(folder);
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    const size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos) MakeFolders(path.substr(0, slash));
    CUniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    DWORD written = 0;
    return ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::string ReadFileBytes(const std::wstring& path) {
    CUniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::string();
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
    return bytes;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::wstring> ListFiles(const std::wstring& root) {
    std::vector<std::wstring> files;
    CollectFiles(root, std::wstring(), files);
    std::sort(files.begin(), files.end());
    return files;
}

void MakeProductTree(const std::wstring& source, const std::string& tag) {
    WriteFileBytes(source + L"\\TavrinIP.exe", "product program " + tag);
    WriteFileBytes(source + L"\\UnInstall.exe", "uninstaller " + tag);
    WriteFileBytes(source + L"\\Uninstall.bat", "@echo off\r\nrem " + tag + "\r\n");
    WriteFileBytes(source + L"\\nordecka.ini", "[oem]\r\nname=" + tag + "\r\n");
    WriteFileBytes(source + L"\\oem_file_name.ini", "[file]\r\nname=" + tag + "\r\n");
    WriteFileBytes(source + L"\\Install\\TavrinIP\\UnInstall.xml", "<layout tag=\"" + tag + "\"/>");
    WriteFileBytes(source + L"\\data\\lang\\zh-CN.txt", "lang " + tag);
    WriteFileBytes(source + L"\\.hidden", "hidden " + tag);
    WriteFileBytes(source + L"\\.cache\\state.txt", "cache " + tag);
    WriteFileBytes(source + L"\\data\\.config", "config " + tag);
}

std::vector<std::wstring> InstalledProductFiles() {
    std::vector<std::wstring> files = {
        L"Install\\TavrinIP\\UnInstall.xml", L"TavrinIP.exe", L"UnInstall.exe", L"Uninstall.bat",
        L"data\\lang\\zh-CN.txt", L"nordecka.ini", L"oem_file_name.ini",
    };
    std::sort(files.begin(), files.end());
    return files;
}

bool ReadShortcut(const std::wstring& file, CShortcutInfo& info) {
    CComScope com;
    Microsoft::WRL::ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&link)))) return false;
    Microsoft::WRL::ComPtr<IPersistFile> persist;
    if (FAILED(link.As(&persist)) || FAILED(persist->Load(file.c_str(), STGM_READ))) return false;
    wchar_t text[1024] = {};
    CShortcutInfo result;
    // The target as the link's item list holds it: Wine keeps the other copy
    // (GetPath) in the ANSI code page, which turns Chinese folders into "?".
    LPITEMIDLIST idList = nullptr;
    if (SUCCEEDED(link->GetIDList(&idList)) && idList) {
        if (::SHGetPathFromIDListW(idList, text)) result.target = text;
        ::CoTaskMemFree(idList);
    }
    text[0] = L'\0';
    if (result.target.empty() && SUCCEEDED(link->GetPath(text, 1024, nullptr, SLGP_RAWPATH))) result.target = text;
    text[0] = L'\0';
    if (SUCCEEDED(link->GetWorkingDirectory(text, 1024))) result.workingFolder = text;
    text[0] = L'\0';
    if (SUCCEEDED(link->GetArguments(text, 1024))) result.arguments = text;
    link->GetHotkey(&result.hotkey);
    info = result;
    return true;
}

std::wstring ShellFolder(int folderId) {
    wchar_t buffer[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, folderId, nullptr, SHGFP_TYPE_CURRENT, buffer))) return std::wstring();
    return buffer;
}

bool ReadRegString(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value) {
    wchar_t buffer[2048] = {};
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, buffer, &bytes) !=
        ERROR_SUCCESS)
        return false;
    if (type != REG_SZ) return false;
    value = buffer;
    return true;
}

bool ReadRegDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& value) {
    DWORD data = 0;
    DWORD bytes = sizeof(data);
    if (::RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &data, &bytes) != ERROR_SUCCESS)
        return false;
    value = data;
    return true;
}

bool KeyExists(HKEY root, const std::wstring& key) {
    CUniqueRegKey handle;
    return ::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, handle.put()) == ERROR_SUCCESS;
}

void DeleteKeyTree(HKEY root, const std::wstring& key) {
    ::RegDeleteTreeW(root, key.c_str());
    ::RegDeleteKeyW(root, key.c_str());
}

// Through the C runtime's calendar, not the Win32 one the installer uses.
std::wstring LocalDate(std::int64_t secondsSince1970) {
    const __time64_t time = secondsSince1970;
    std::tm local{};
    if (_localtime64_s(&local, &time) != 0) return std::wstring();
    wchar_t text[16] = {};
    std::wcsftime(text, 16, L"%Y%m%d", &local);
    return text;
}

std::wstring TestProgramFolder() {
    wchar_t buffer[MAX_PATH * 2] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH * 2);
    std::wstring path(buffer, length);
    return path.substr(0, path.rfind(L'\\'));
}

}  // namespace installtest
