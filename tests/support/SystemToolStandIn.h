// A test program put into this prefix's System32 under a system tool's name
// (route.exe, taskkill.exe) while the object lives, and what was there put
// back afterwards. The programs start system tools only from System32, so
// that is where a test's stand-in has to be. Tests that use it hold the ctest
// lock tavrin_system_tools.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

class CSystemToolStandIn {
public:
    // toolFile: a file name such as L"route.exe"; standIn: the program to copy.
    CSystemToolStandIn(const std::wstring& toolFile, const std::wstring& standIn) {
        wchar_t folder[MAX_PATH] = {};
        const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return;
        m_strTool = std::wstring(folder, length) + L"\\" + toolFile;
        m_strSaved = m_strTool + L".tavrin-saved";
        // A copy saved by an interrupted run is the original: keep it.
        const bool savedBefore = ::GetFileAttributesW(m_strSaved.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!savedBefore && ::GetFileAttributesW(m_strTool.c_str()) != INVALID_FILE_ATTRIBUTES &&
            !::MoveFileW(m_strTool.c_str(), m_strSaved.c_str())) {
            return;
        }
        m_bInstalled = ::CopyFileW(standIn.c_str(), m_strTool.c_str(), FALSE) != FALSE;
    }
    ~CSystemToolStandIn() {
        if (m_strTool.empty()) return;
        if (::GetFileAttributesW(m_strSaved.c_str()) != INVALID_FILE_ATTRIBUTES) {
            ::MoveFileExW(m_strSaved.c_str(), m_strTool.c_str(), MOVEFILE_REPLACE_EXISTING);
        } else {
            ::DeleteFileW(m_strTool.c_str());
        }
    }
    CSystemToolStandIn(const CSystemToolStandIn&) = delete;
    CSystemToolStandIn& operator=(const CSystemToolStandIn&) = delete;

    bool Installed() const { return m_bInstalled; }
    const std::wstring& Path() const { return m_strTool; }

private:
    std::wstring m_strTool;
    std::wstring m_strSaved;
    bool m_bInstalled = false;
};
