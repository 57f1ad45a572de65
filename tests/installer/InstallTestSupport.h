// The product tree of the installer tests: a small package's "Ventaro" folder
// and what an install of it must copy. The generic helpers (scratch folders,
// files, registry, shortcuts) are in tests/support.
#pragma once

#include "installer/PayloadManifest.h"

#include <windows.h>

#include <map>
#include <memory>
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

// The manifest the package step would write for `ventaroFolder` as it is
// now: every file's size and SHA-256, OEM files by name, dot-names and
// "InstallTime.txt" left out.
std::shared_ptr<const CPayloadManifest> ManifestOfFolder(const std::wstring& ventaroFolder);

// What an install changes on the machine, read whole so that two states
// compare byte for byte: the product folder's files, the uninstall entry's
// values, "InstallPlace", the product's shortcut files, and whatever a
// transaction left beside the product folder or in the registry.
struct CMachineState {
    std::map<std::wstring, std::string> productFiles;    // relative path -> bytes
    std::map<std::wstring, std::wstring> uninstallEntry;  // value name -> type and hex of its data
    bool hasUninstallEntry = false;
    std::wstring installPlace;                            // "<absent>" when missing
    std::map<std::wstring, std::string> shortcuts;        // file -> bytes ("<absent>" when missing)
    std::vector<std::wstring> leftovers;                  // transaction folders, shortcut backups, journal pointer

    bool operator==(const CMachineState& other) const;
    // A readable list of what differs from `expected`, for a failure message.
    std::string DifferencesFrom(const CMachineState& expected) const;
};

// The product's four shortcut files, as the install names them.
std::vector<std::wstring> ProductShortcutFiles();

CMachineState ReadMachineState(const std::wstring& installPath);

}  // namespace installtest
