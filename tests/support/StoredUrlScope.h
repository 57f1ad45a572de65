// Test fixture piece for the stored service address (HKCU "Software\tavrin"
// value "url"): remembers what is there, lets the test change it, and puts
// the original back (or removes what the test added) when it goes.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

class CStoredUrlScope {
public:
    CStoredUrlScope();
    ~CStoredUrlScope();
    CStoredUrlScope(const CStoredUrlScope&) = delete;
    CStoredUrlScope& operator=(const CStoredUrlScope&) = delete;

    bool SetString(const std::wstring& value);  // REG_SZ with its terminator
    bool SetRaw(DWORD type, const void* data, DWORD size);
    bool Remove();  // deletes the value (the key may stay)

private:
    bool m_bKeyExisted = false;
    bool m_bValueExisted = false;
    DWORD m_nType = 0;
    std::vector<BYTE> m_originalData;
};
