// Where the programs under test are: the package folder that the test
// definition names, and the install folder that the installer stored.
#pragma once

#include <string>

namespace testsupport {

// The package folder as the programs under test see it (TAVRIN_PACKAGE_DIR,
// set by the test definition), without a trailing separator; empty when unset.
std::wstring PackageFolder();

// HKEY_CURRENT_USER "Software\KRVX" "InstallPlace", or empty.
std::wstring StoredInstallPlace();

}  // namespace testsupport
