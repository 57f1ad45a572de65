// Validation of the chosen install folder; see InstallPath.h.
#include "installer/InstallPath.h"

#include <cwctype>
#include <vector>

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0x3000; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool IsForbidden(wchar_t c) {
    return c < 32 || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' || c == L'?' || c == L'*';
}

// Splits on backslashes, dropping empty pieces (doubled or trailing ones).
std::vector<std::wstring> Components(const std::wstring& text) {
    std::vector<std::wstring> parts;
    std::wstring current;
    for (wchar_t c : text) {
        if (c == L'\\') {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

InstallPathCheck CheckComponents(const std::vector<std::wstring>& parts) {
    for (const std::wstring& part : parts) {
        for (wchar_t c : part)
            if (IsForbidden(c)) return InstallPathCheck::BadCharacter;
        // "." and ".." make the recorded folder differ from the real one.
        if (part == L"." || part == L"..") return InstallPathCheck::Relative;
    }
    return InstallPathCheck::Ok;
}

InstallPathCheck Canonicalise(const std::wstring& typed, std::wstring& result) {
    size_t first = 0;
    size_t last = typed.size();
    while (first < last && IsBlank(typed[first])) ++first;
    while (last > first && IsBlank(typed[last - 1])) --last;
    std::wstring text = typed.substr(first, last - first);
    if (text.empty()) return InstallPathCheck::Empty;
    for (wchar_t& c : text)
        if (c == L'/') c = L'\\';

    std::wstring prefix;
    std::vector<std::wstring> parts;
    if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == L':') {
        // "C:" alone is the drive root; "C:abc" is relative to C:'s current directory.
        if (text.size() > 2 && text[2] != L'\\') return InstallPathCheck::Relative;
        prefix = text.substr(0, 2);
        parts = Components(text.substr(2));
    } else if (text.size() >= 2 && text[0] == L'\\' && text[1] == L'\\') {
        parts = Components(text.substr(2));
        // A share needs a server and a share name; "\\?\" and "\\.\" are device
        // namespaces, not folders a user picks.
        if (parts.size() < 2) return InstallPathCheck::Relative;
        if (parts[0] == L"?" || parts[0] == L".") return InstallPathCheck::BadCharacter;
        prefix = L"\\\\" + parts[0];
        parts.erase(parts.begin());
    } else {
        for (wchar_t c : text)
            if (IsForbidden(c)) return InstallPathCheck::BadCharacter;
        return InstallPathCheck::Relative;
    }

    const InstallPathCheck componentCheck = CheckComponents(parts);
    if (componentCheck != InstallPathCheck::Ok) return componentCheck;

    std::wstring canonical = prefix;
    for (const std::wstring& part : parts) canonical += L"\\" + part;
    if (canonical.size() > kMaxInstallPathLength) return InstallPathCheck::TooLong;
    result = canonical;
    return InstallPathCheck::Ok;
}

}  // namespace

InstallPathCheck CheckInstallPath(const std::wstring& typed, std::wstring& canonical) noexcept {
    try {
        std::wstring result;
        const InstallPathCheck check = Canonicalise(typed, result);
        if (check == InstallPathCheck::Ok) canonical = result;
        return check;
    } catch (...) {
        // Only an allocation can throw here; treat the text as unusable.
        return InstallPathCheck::TooLong;
    }
}

std::wstring InstallPathMessage(InstallPathCheck check) {
    switch (check) {
        case InstallPathCheck::Ok:
            return std::wstring();
        case InstallPathCheck::Empty:
            return L"请选择或输入安装目录。";
        case InstallPathCheck::Relative:
            return L"安装目录必须是完整路径，例如 C:\\Program Files (x86)，请重新选择。";
        case InstallPathCheck::BadCharacter:
            return L"安装目录不能包含以下字符：< > : \" | ? *，请重新选择。";
        case InstallPathCheck::TooLong:
            return L"安装目录太长（最多 240 个字符），请选择较短的路径。";
    }
    return L"安装目录无效，请重新选择。";
}
