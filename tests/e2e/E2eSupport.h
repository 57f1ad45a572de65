// Shared pieces of the end-to-end tests: where the package folder is and the
// reading of the per-user install folder that the installer shows.
#pragma once

#include <string>

namespace e2e {

// The package folder as the programs under test see it (TAVRIN_PACKAGE_DIR,
// set by the test definition); empty when unset.
std::wstring PackageFolder();

// HKEY_CURRENT_USER "Software\KRVX" "InstallPlace", or empty.
std::wstring StoredInstallPlace();

}  // namespace e2e
