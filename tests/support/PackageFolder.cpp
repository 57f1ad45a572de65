// Where the programs under test are; see PackageFolder.h.
#include "tests/support/PackageFolder.h"

#include "tests/support/TestRegistry.h"

#include <windows.h>

namespace testsupport {

std::wstring PackageFolder() {
    wchar_t folder[MAX_PATH * 2] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"TAVRIN_PACKAGE_DIR", folder, MAX_PATH * 2);
    if (length == 0 || length >= MAX_PATH * 2) return {};
    std::wstring path(folder, length);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

std::wstring StoredInstallPlace() { return RegString(HKEY_CURRENT_USER, L"Software\\KRVX", L"InstallPlace"); }

}  // namespace testsupport
