// Save and restore of the stored service address; see StoredUrlScope.h.
#include "tests/support/StoredUrlScope.h"

#include "system/UniqueHandle.h"

namespace {
constexpr wchar_t kKey[] = L"Software\\tavrin";
constexpr wchar_t kValue[] = L"url";
}

// Records three facts for the destructor: whether the key existed, whether the value existed, and
// the value's type and raw bytes.
CStoredUrlScope::CStoredUrlScope() {
    CUniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
    m_bKeyExisted = true;
    DWORD size = 0;
    // The first query asks only for the size. After the second, the buffer is cut to the size
    // actually returned.
    if (::RegQueryValueExW(key.get(), kValue, nullptr, &m_nType, nullptr, &size) != ERROR_SUCCESS) return;
    m_originalData.resize(size);
    if (::RegQueryValueExW(key.get(), kValue, nullptr, &m_nType, m_originalData.data(), &size) == ERROR_SUCCESS) {
        m_originalData.resize(size);
        m_bValueExisted = true;
    }
}

// An existing value is written back with its original type and bytes. Otherwise whatever the test
// added is removed, and the key is deleted only if it did not exist before, so other values in an
// existing key survive.
CStoredUrlScope::~CStoredUrlScope() {
    if (m_bValueExisted) {
        SetRaw(m_nType, m_originalData.data(), static_cast<DWORD>(m_originalData.size()));
        return;
    }
    Remove();
    if (!m_bKeyExisted) ::RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
}

bool CStoredUrlScope::SetString(const std::wstring& value) {
    // The size is in bytes and includes the terminating NUL, as REG_SZ expects: L"ab" stores 6
    // bytes.
    return SetRaw(REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool CStoredUrlScope::SetRaw(DWORD type, const void* data, DWORD size) {
    CUniqueRegKey key;
    // RegCreateKeyExW also creates the key when it is missing, so setting a value works even where
    // none ever existed.
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    return ::RegSetValueExW(key.get(), kValue, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool CStoredUrlScope::Remove() {
    CUniqueRegKey key;
    // A missing key or a missing value counts as success, since either way no value is left.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, key.put()) != ERROR_SUCCESS) return true;
    const LONG result = ::RegDeleteValueW(key.get(), kValue);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}
