// Registry of the test programs; see TestRegistry.h.
#include "tests/support/TestRegistry.h"

#include <atomic>

namespace testsupport {

namespace {

// Every value of an open key, one level, whatever its size.
std::vector<CRegistryValue> ReadValues(HKEY key) {
    std::vector<CRegistryValue> values;
    DWORD longestName = 0;
    DWORD longestData = 0;
    // RegQueryInfoKeyW gives the longest value name in characters without its terminator and the
    // longest data in bytes, so buffers sized once fit every value.
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                           &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
        return values;
    }
    // The index counts up from 0 until RegEnumValueW fails, normally with ERROR_NO_MORE_ITEMS past
    // the last value; any other failure ends the list there too.
    for (DWORD index = 0;; ++index) {
        std::wstring name(longestName + 1, L'\0');
        // nameLength is in and out: in, it is the buffer size with the terminator; out, it is the
        // characters copied without it.
        DWORD nameLength = longestName + 1;
        CRegistryValue value;
        value.data.resize(longestData);
        DWORD dataSize = longestData;
        if (::RegEnumValueW(key, index, name.data(), &nameLength, nullptr, &value.type, value.data.data(),
                            &dataSize) != ERROR_SUCCESS) {
            break;
        }
        value.name.assign(name.c_str(), nameLength);
        // Trims the buffer from the longest data size down to this value's own byte count.
        value.data.resize(dataSize);
        values.push_back(std::move(value));
    }
    return values;
}

// The topmost key of `key`'s path that does not exist yet; empty when the
// key exists.
std::wstring TopmostMissingKey(HKEY root, const std::wstring& key) {
    std::wstring missing;
    std::wstring current = key;
    // Walks up one path segment at a time while the key is missing. For example, with only "A"
    // present, "A\B\C" gives "A\B\C", then "A\B", then stops at "A" and returns "A\B". A missing
    // path with no backslash is returned whole.
    while (!current.empty() && !KeyExists(root, current)) {
        missing = current;
        const size_t slash = current.find_last_of(L'\\');
        if (slash == std::wstring::npos) break;
        current = current.substr(0, slash);
    }
    return missing;
}

}  // namespace

bool ReadRegString(HKEY root, const std::wstring& key, const std::wstring& name, std::wstring& value) {
    DWORD type = 0;
    DWORD bytes = 0;
    // The first call passes no buffer and asks only for the type and size; with RRF_NOEXPAND an
    // expandable string reports its own type and is refused by the REG_SZ check.
    if (::RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        return false;
    }
    // One character more than the stored size, so there is room for a terminator; for example, 10
    // bytes gives 6 characters.
    std::wstring buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    if (::RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, &type, buffer.data(), &bytes) !=
        ERROR_SUCCESS) {
        return false;
    }
    // Copying through c_str stops at the first null, which drops the spare terminator space.
    value = buffer.c_str();
    return true;
}

std::wstring RegString(HKEY root, const std::wstring& key, const std::wstring& name) {
    std::wstring value;
    return ReadRegString(root, key, name, value) ? value : std::wstring();
}

bool ReadRegDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD& value) {
    DWORD data = 0;
    DWORD bytes = sizeof(data);
    // RRF_RT_REG_DWORD makes a value of any other type fail, so `value` is left untouched.
    if (::RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &data, &bytes) != ERROR_SUCCESS)
        return false;
    value = data;
    return true;
}

bool SetRegString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value) {
    CUniqueRegKey handle;
    if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.put(), nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    return ::RegSetValueExW(handle.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool KeyExists(HKEY root, const std::wstring& key) {
    CUniqueRegKey handle;
    // A key that exists but cannot be opened for reading also counts as missing here.
    return ::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, handle.put()) == ERROR_SUCCESS;
}

bool ValueExists(HKEY root, const std::wstring& key, const std::wstring& name) {
    CUniqueRegKey handle;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, handle.put()) != ERROR_SUCCESS) return false;
    // With no buffers, this only asks whether the value is present.
    return ::RegQueryValueExW(handle.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// RegDeleteTreeW removes the subkeys and values but leaves the key itself, and RegDeleteKeyW then
// removes the emptied key; failures, such as a key that is already missing, are ignored.
void DeleteKeyTree(HKEY root, const std::wstring& key) {
    ::RegDeleteTreeW(root, key.c_str());
    ::RegDeleteKeyW(root, key.c_str());
}

CScratchRegKey::CScratchRegKey(const std::wstring& stem) {
    static std::atomic<unsigned> s_counter{0};
    // The process id and a per-process counter keep the keys of concurrent test programs, and of
    // several objects in one program, apart; for example, "scratch-4242-1".
    m_strPath = L"Software\\TavrinSetupTests\\" + stem + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                std::to_wstring(++s_counter);
    // Leftovers with the same name are deleted first. If creation fails, m_key stays null, which
    // Key() and SetRaw report.
    DeleteKeyTree(HKEY_CURRENT_USER, m_strPath);
    ::RegCreateKeyExW(HKEY_CURRENT_USER, m_strPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, m_key.put(),
                      nullptr);
}

CScratchRegKey::~CScratchRegKey() {
    // The handle is closed before the key it refers to is deleted.
    m_key.reset();
    DeleteKeyTree(HKEY_CURRENT_USER, m_strPath);
    // The common parent goes once the last scratch key is gone.
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TavrinSetupTests");
}

bool CScratchRegKey::SetRaw(const std::wstring& name, DWORD type, const void* data, DWORD bytes) {
    // With no key, the result is false without any write being tried.
    return m_key && ::RegSetValueExW(m_key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes) ==
                        ERROR_SUCCESS;
}

CRegistryKeyBackup::CRegistryKeyBackup(HKEY root, const std::wstring& key) : m_hRoot(root), m_strKey(key) {
    CUniqueRegKey handle;
    // A key that cannot be opened is recorded as never having existed, so Restore deletes it.
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, handle.put()) != ERROR_SUCCESS) return;
    m_bExisted = true;
    m_values = ReadValues(handle.get());
}

CRegistryKeyBackup::~CRegistryKeyBackup() { Restore(); }

bool CRegistryKeyBackup::Restore() {
    // Deleting first removes the values and subkeys the test added; only the saved values are then
    // written back.
    DeleteKeyTree(m_hRoot, m_strKey);
    // For a key that was not there before, success means it is gone now.
    if (!m_bExisted) return !KeyExists(m_hRoot, m_strKey);
    CUniqueRegKey handle;
    if (::RegCreateKeyExW(m_hRoot, m_strKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.put(), nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    bool restored = true;
    for (const CRegistryValue& value : m_values) {
        // The call comes before `&& restored`, so every saved value is still written after an
        // earlier failure; the result stays false once any write fails.
        restored = ::RegSetValueExW(handle.get(), value.name.c_str(), 0, value.type, value.data.data(),
                                    static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS &&
                   restored;
    }
    return restored;
}

CRegistryValueBackup::CRegistryValueBackup(HKEY root, const std::wstring& key, const std::wstring& name)
    : m_hRoot(root), m_strKey(key), m_strName(name) {
    // This is worked out before any write, so it names the keys that the test's later writes
    // create.
    m_strCreatedKey = TopmostMissingKey(root, key);
    CUniqueRegKey handle;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, handle.put()) != ERROR_SUCCESS) return;
    DWORD size = 0;
    // The first query only gets the size; a missing value leaves m_bValueExisted false, so the
    // destructor removes whatever the test wrote.
    if (::RegQueryValueExW(handle.get(), name.c_str(), nullptr, &m_original.type, nullptr, &size) != ERROR_SUCCESS)
        return;
    m_original.data.resize(size);
    if (::RegQueryValueExW(handle.get(), name.c_str(), nullptr, &m_original.type, m_original.data.data(), &size) ==
        ERROR_SUCCESS) {
        // The second read can report fewer bytes than the first, so the buffer is trimmed again.
        m_original.data.resize(size);
        m_bValueExisted = true;
    }
}

CRegistryValueBackup::~CRegistryValueBackup() {
    if (m_bValueExisted) {
        // The saved type and bytes overwrite the test's value; any keys in the path existed
        // already.
        SetRaw(m_original.type, m_original.data.data(), static_cast<DWORD>(m_original.data.size()));
        return;
    }
    Remove();
    // Empty when the whole key path existed before, so only the value was removed.
    if (!m_strCreatedKey.empty()) DeleteKeyTree(m_hRoot, m_strCreatedKey);
}

bool CRegistryValueBackup::SetString(const std::wstring& value) {
    return SetRaw(REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

bool CRegistryValueBackup::SetRaw(DWORD type, const void* data, DWORD size) {
    CUniqueRegKey handle;
    if (::RegCreateKeyExW(m_hRoot, m_strKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, handle.put(), nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    return ::RegSetValueExW(handle.get(), m_strName.c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

bool CRegistryValueBackup::Remove() {
    CUniqueRegKey handle;
    // If the key cannot be opened for writing, this reports the value as gone.
    if (::RegOpenKeyExW(m_hRoot, m_strKey.c_str(), 0, KEY_SET_VALUE, handle.put()) != ERROR_SUCCESS) return true;
    const LONG result = ::RegDeleteValueW(handle.get(), m_strName.c_str());
    // A value that was already absent counts as removed.
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

}  // namespace testsupport
