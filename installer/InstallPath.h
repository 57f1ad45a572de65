// Checks the install folder the user typed or browsed before anything is
// installed: the product goes to its subfolder "Ventaro", so an empty or
// relative text would scatter it into whatever the current directory is.
#pragma once

#include <string>

// Why a folder text was refused. Values never change; add new ones at the end.
enum class InstallPathCheck {
    Ok = 0,
    Empty = 1,         // nothing but blanks
    Relative = 2,      // no drive or server: "abc", "\abc", "C:abc", "..\x", "\\server"
    BadCharacter = 3,  // < > : " | ? * or a control character
    TooLong = 4,       // longer than kMaxInstallPathLength after clean-up
};

// The longest install folder accepted: with "\Ventaro" appended the product
// folder still fits the 248 units Windows allows for a directory path.
inline constexpr size_t kMaxInstallPathLength = 240;

// Caption of the message box that shows a refusal.
inline constexpr wchar_t kInstallPathCaption[] = L"提示框";

// Takes the full text of the edit (no length cut) and, when it names an
// absolute folder, stores its canonical form in `canonical`: surrounding blanks
// removed, "/" turned into "\", doubled and trailing backslashes removed (a
// drive root becomes "C:", as the product folder is built by appending
// "\Ventaro"). Accepted: "C:", "C:\", "C:\dir...", "\\server\share[\dir...]".
// On refusal `canonical` is left untouched.
InstallPathCheck CheckInstallPath(const std::wstring& typed, std::wstring& canonical) noexcept;

// The text of the message box for a refusal (empty for Ok).
std::wstring InstallPathMessage(InstallPathCheck check);
