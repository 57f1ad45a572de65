// Shared pieces of the end-to-end tests (see E2eSupport.h).
#include "tests/e2e/E2eSupport.h"

#include <windows.h>

namespace e2e {

std::wstring PackageFolder() {
    wchar_t folder[MAX_PATH * 2] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"TAVRIN_PACKAGE_DIR", folder, MAX_PATH * 2);
    // A result of 0 means unset or empty, and a result at or above the buffer size is the size the
    // value would need; both return empty.
    if (length == 0 || length >= MAX_PATH * 2) return {};
    std::wstring path(folder, length);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

std::wstring StoredInstallPlace() {
    wchar_t value[MAX_PATH + 1] = {};
    // The size is given in bytes and leaves the last slot of the zeroed buffer out of the read, so
    // the result stays terminated; any read failure returns empty.
    DWORD size = MAX_PATH * sizeof(wchar_t);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\KRVX", L"InstallPlace", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return value;
}

}  // namespace e2e
