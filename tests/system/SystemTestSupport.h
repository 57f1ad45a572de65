// Shared pieces of the system/ tests: where the helper programs are, scratch
// folders that remove themselves, reading files a child wrote, and waiting
// (bounded) for a fire-and-forget child to leave its trace.
#pragma once

#include "system/UniqueHandle.h"

#include <string>
#include <vector>

namespace systest {

// Folder of the running test program, with a trailing backslash; the helper
// programs are built next to it.
inline std::wstring ProgramFolder() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

inline std::wstring HelperPath(const wchar_t* fileName) { return ProgramFolder() + fileName; }

inline bool Exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Deletes a file or a whole folder tree (links are removed, not followed).
inline void RemoveTree(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW entry{};
        CUniqueFindHandle find(::FindFirstFileW((path + L"\\*").c_str(), &entry));
        if (find) {
            do {
                const std::wstring name = entry.cFileName;
                if (name != L"." && name != L"..") RemoveTree(path + L"\\" + name);
            } while (::FindNextFileW(find.get(), &entry));
        }
        find.reset();
        ::RemoveDirectoryW(path.c_str());
    } else {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(path.c_str());
    }
}

// A fresh folder under the temporary folder, removed with everything in it.
// The name part may hold blanks to catch unquoted command lines.
class CScratchFolder {
public:
    explicit CScratchFolder(const std::wstring& namePart = L"tavrin sys") {
        static unsigned s_counter = 0;
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        m_strPath = std::wstring(temp) + namePart + L" " + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(++s_counter);
        RemoveTree(m_strPath);
        ::CreateDirectoryW(m_strPath.c_str(), nullptr);
    }
    // Children started in the folder keep it busy until they (and Wine's
    // console hosts) have ended: retry for a while.
    ~CScratchFolder() {
        const ULONGLONG deadline = ::GetTickCount64() + 10000;
        for (;;) {
            RemoveTree(m_strPath);
            if (!Exists(m_strPath) || ::GetTickCount64() >= deadline) return;
            ::Sleep(50);
        }
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    const std::wstring& Path() const { return m_strPath; }
    std::wstring operator/(const std::wstring& name) const { return m_strPath + L"\\" + name; }

private:
    std::wstring m_strPath;
};

inline std::string ReadBytes(const std::wstring& path) {
    CUniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string bytes;
    if (!file) return bytes;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    return bytes;
}

inline bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    CUniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Waits until the file holds at least `lines` complete lines, for at most
// `limitMs` (a generous bound for a child that was started, not a speed test).
// Returns the content read last.
inline std::string WaitForLines(const std::wstring& path, std::size_t lines, DWORD limitMs = 20000) {
    const ULONGLONG deadline = ::GetTickCount64() + limitMs;
    std::string content;
    for (;;) {
        content = ReadBytes(path);
        std::size_t count = 0;
        for (char c : content) count += c == '\n';
        if (count >= lines || ::GetTickCount64() >= deadline) return content;
        ::Sleep(20);
    }
}

inline std::vector<std::string> SplitLines(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::string Narrow(const std::wstring& wide) {
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(bytes > 0 ? bytes - 1 : 0, '\0');
    if (bytes > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], bytes, nullptr, nullptr);
    return text;
}

// Sets an environment variable of this process (inherited by its children)
// and restores the old state when the scope ends.
class CScopedEnvironment {
public:
    CScopedEnvironment(const wchar_t* name, const std::wstring& value) : m_strName(name) {
        wchar_t old[2048] = {};
        const DWORD length = ::GetEnvironmentVariableW(name, old, 2048);
        m_bHadValue = length > 0 && length < 2048;
        if (m_bHadValue) m_strOldValue.assign(old, length);
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~CScopedEnvironment() {
        ::SetEnvironmentVariableW(m_strName.c_str(), m_bHadValue ? m_strOldValue.c_str() : nullptr);
    }
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    std::wstring m_strName;
    std::wstring m_strOldValue;
    bool m_bHadValue = false;
};

// Starts a program directly (not through the code under test) and owns it.
// The program gets no console: under Wine a console host whose client is
// terminated while it starts stays behind and holds the test's output open.
struct CChild {
    CUniqueHandle m_hProcess;
    DWORD m_nId = 0;
};

inline bool StartChild(const std::wstring& commandLine, CChild& child) {
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created{};
    if (!::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                          &startup, &created)) {
        return false;
    }
    CUniqueHandle thread(created.hThread);
    child.m_hProcess.reset(created.hProcess);
    child.m_nId = created.dwProcessId;
    return true;
}

// A symbolic link to `target` at `link`. Under Wine a host link made with
// ln -s through the Z: drive (Wine's CreateSymbolicLinkW makes an empty plain
// file and reports success); elsewhere the system's own call.
inline bool MakeFileLink(const std::wstring& link, const std::wstring& target) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName) return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), 0) != FALSE;
    char* hostLink = unixName(link.c_str());
    char* hostTarget = unixName(target.c_str());
    const std::string arguments =
        std::string("-s \"") + (hostTarget ? hostTarget : "") + "\" \"" + (hostLink ? hostLink : "") + "\"";
    ::HeapFree(::GetProcessHeap(), 0, hostLink);
    ::HeapFree(::GetProcessHeap(), 0, hostTarget);
    CChild child;
    if (!StartChild(L"Z:\\bin\\ln " + std::wstring(arguments.begin(), arguments.end()), child)) return false;
    // A host program's process ends at once under Wine: wait for its effect,
    // the name showing in the folder (also when the link dangles).
    const ULONGLONG deadline = ::GetTickCount64() + 10000;
    for (;;) {
        WIN32_FIND_DATAW found{};
        if (CUniqueFindHandle(::FindFirstFileW(link.c_str(), &found))) return true;
        if (::GetTickCount64() >= deadline) return false;
        ::Sleep(20);
    }
}

}  // namespace systest
