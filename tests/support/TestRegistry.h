// Registry of the test programs: reads for checks, a scratch key under
// HKEY_CURRENT_USER, and backups of a key or of one value that put back what
// was there (or remove what the test added) when they go.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "system/UniqueHandle.h"

#include <string>
#include <vector>

namespace testsupport {

// A REG_SZ value (false for any other type, or when missing).
bool ReadRegString(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value);
// The REG_SZ value, or empty.
std::wstring RegString(HKEY root, const std::wstring& key, const std::wstring& name);
bool ReadRegDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& value);
// Creates the key as needed and writes a REG_SZ value with its terminator.
bool SetRegString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value);
bool KeyExists(HKEY root, const std::wstring& key);
bool ValueExists(HKEY root, const std::wstring& key, const std::wstring& name);
// Deletes the key with everything below it.
void DeleteKeyTree(HKEY root, const std::wstring& key);

// A new key "Software\TavrinSetupTests\<stem>-<process>-<n>" under
// HKEY_CURRENT_USER, deleted with everything below it when the object goes.
class CScratchRegKey {
public:
    explicit CScratchRegKey(const std::wstring& stem = L"scratch");
    ~CScratchRegKey();
    CScratchRegKey(const CScratchRegKey&) = delete;
    CScratchRegKey& operator=(const CScratchRegKey&) = delete;

    HKEY Root() const { return HKEY_CURRENT_USER; }
    const std::wstring& Path() const { return m_strPath; }
    // Open with KEY_ALL_ACCESS; null when it could not be created.
    HKEY Key() const { return m_key.get(); }
    // Stores raw bytes of any type, as another program could have left them.
    bool SetRaw(const std::wstring& name, DWORD type, const void* data, DWORD bytes);

private:
    std::wstring m_strPath;
    CUniqueRegKey m_key;
};

// One registry value of any type as read back.
struct CRegistryValue {
    std::wstring name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Saves a key's values (one level) and, when the object goes, deletes the key
// with what the test put below it and writes the saved values back; a key
// that did not exist is left deleted.
class CRegistryKeyBackup {
public:
    CRegistryKeyBackup(HKEY root, const std::wstring& key);
    ~CRegistryKeyBackup();
    CRegistryKeyBackup(const CRegistryKeyBackup&) = delete;
    CRegistryKeyBackup& operator=(const CRegistryKeyBackup&) = delete;

    bool Existed() const { return m_bExisted; }
    // Puts the saved state back now (the destructor does it again).
    bool Restore();

private:
    HKEY m_hRoot;
    std::wstring m_strKey;
    bool m_bExisted = false;
    std::vector<CRegistryValue> m_values;
};

// Saves one value and lets the test change it; when the object goes it
// writes the saved value back, or removes the value and every key that the
// test's writes created.
class CRegistryValueBackup {
public:
    CRegistryValueBackup(HKEY root, const std::wstring& key, const std::wstring& name);
    ~CRegistryValueBackup();
    CRegistryValueBackup(const CRegistryValueBackup&) = delete;
    CRegistryValueBackup& operator=(const CRegistryValueBackup&) = delete;

    bool SetString(const std::wstring& value);  // REG_SZ with its terminator
    bool SetRaw(DWORD type, const void* data, DWORD size);
    bool Remove();  // deletes the value (its key stays); true when it is gone

private:
    HKEY m_hRoot;
    std::wstring m_strKey;
    std::wstring m_strName;
    std::wstring m_strCreatedKey;  // topmost key missing before, removed at the end
    bool m_bValueExisted = false;
    CRegistryValue m_original;
};

}  // namespace testsupport
