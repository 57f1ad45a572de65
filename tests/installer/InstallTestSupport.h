// The product tree of the installer tests: a small package's "Ventaro" folder
// and what an install of it must copy. The generic helpers (scratch folders,
// files, registry, shortcuts) are in tests/support.
#pragma once

#include <string>
#include <vector>

namespace installtest {

// A small product tree as the package carries it: TavrinIP.exe, UnInstall.exe,
// Uninstall.bat, the two OEM files, a subfolder two levels deep, and the
// dot-named ".hidden" file and ".cache" folder that must not be installed.
// `tag` goes into every file's content so that tests see which copy is where.
void MakeProductTree(const std::wstring& sourceFolder, const std::string& tag);

// The files MakeProductTree makes that an install must copy, relative, sorted.
std::vector<std::wstring> InstalledProductFiles();

}  // namespace installtest
