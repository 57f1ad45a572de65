// Quoting of command-line arguments and the fixed-size launch buffer.
#include "system/CommandLine.h"

std::wstring QuoteCommandArgument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t unit : argument) {
        if (unit == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only in front of a quote.
        if (unit == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
        } else {
            quoted.append(backslashes, L'\\');
        }
        backslashes = 0;
        quoted.push_back(unit);
    }
    // Doubled so that the closing quote is not escaped by a trailing backslash.
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

bool CopyToLaunchBuffer(const std::wstring& commandLine, std::vector<wchar_t>& buffer) noexcept {
    if (commandLine.size() >= kLaunchBufferUnits) return false;
    if (commandLine.find(L'\0') != std::wstring::npos) return false;
    try {
        std::vector<wchar_t> filled(kLaunchBufferUnits, L'\0');
        commandLine.copy(filled.data(), commandLine.size());
        buffer.swap(filled);
        return true;
    } catch (...) {
        return false;
    }
}
