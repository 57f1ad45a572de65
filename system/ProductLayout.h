// Where the product's folders lie, as the installer lays them out and the
// uninstaller finds them again: the package holds the product tree in
// "Ventaro" beside Install.exe, and the product lands in the "Ventaro"
// subfolder of the chosen install folder.
#pragma once

#include "system/ProductFacts.h"

#include <string>

inline constexpr wchar_t kDefaultInstallPath[] = L"C:\\Program Files (x86)";

// install path "C:\Games" -> product folder "C:\Games\Ventaro\" (trailing backslash).
inline std::wstring ProductFolderOf(const std::wstring& installPath) {
    return installPath + L"\\" + kProductFolderName + L"\\";
}

// installer folder "D:\pkg" -> source folder "D:\pkg\Ventaro" (no trailing backslash).
inline std::wstring SourceFolderOf(const std::wstring& installerFolder) {
    return installerFolder + L"\\" + kProductFolderName;
}
