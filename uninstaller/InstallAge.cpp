// Reading the install-time marker and turning it into the day count.
#include "uninstaller/InstallAge.h"

#include "system/DiagnosticLog.h"
#include "system/UniqueHandle.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Files past this size are read only this far: a marker is one short line.
constexpr DWORD kMaxMarkerBytes = 1 << 20;

// Space, tab, CR, VT and FF count as blank. LF does not, because ParseInstallTime has already cut
// the text into lines at each LF before any word is split.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits off the next whitespace-separated word starting at `pos`.
std::string NextWord(const std::string& line, size_t& pos) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    // Leading blanks are skipped first, so `start` is the word's first character. At the line's
    // end both loops stop at once and an empty word comes back; it never equals "installtime" and
    // ParsePlausibleTime refuses it.
    const size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    return line.substr(start, pos - start);
}

// A whole decimal int32 above 0 with an optional sign; nothing else.
bool ParsePlausibleTime(const std::string& word, std::int32_t& value) {
    // A word over 20 characters is refused before parsing. A shorter one that still overflows long
    // long is caught by the ERANGE check below.
    if (word.empty() || word.size() > 20) return false;
    size_t digits = (word[0] == '+' || word[0] == '-') ? 1 : 0;
    // A lone "+" or "-" has no digits and is refused here. strtoll would otherwise read it as 0.
    if (digits == word.size()) return false;
    for (size_t i = digits; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
    }
    // strtoll sets errno only on overflow, so it is cleared first. A stale ERANGE left by an
    // earlier call would otherwise refuse a valid word.
    errno = 0;
    const long long parsed = std::strtoll(word.c_str(), nullptr, 10);
    // Example: "2147483648" fits a long long but exceeds INT32_MAX and is refused. "0" and "-5"
    // are refused as not above 0, and "+1700000000" is accepted as 1700000000.
    if (errno == ERANGE || parsed > INT32_MAX || parsed <= 0) return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

}  // namespace

bool ParseInstallTime(const std::string& marker, std::int32_t& installTime) noexcept {
    try {
        bool found = false;
        std::int32_t time = 0;
        size_t lineStart = 0;
        while (lineStart < marker.size()) {
            // Example: "installtime 100\r\nx\ninstalltime 200" gives lines "installtime 100", "x"
            // and "installtime 200", the last with no LF, and ends with 200. A marker ending in LF
            // leaves lineStart equal to the size, so no empty last line is parsed.
            size_t lineEnd = marker.find('\n', lineStart);
            const bool lastLine = lineEnd == std::string::npos;
            if (lastLine) lineEnd = marker.size();
            std::string line = marker.substr(lineStart, lineEnd - lineStart);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Lines already read still count after this break. A time found before the long line
            // is kept.
            if (line.size() > kMaxInstallTimeLine) break;

            size_t pos = 0;
            if (NextWord(line, pos) == "installtime") {
                // Each "installtime" line overwrites `found`. "installtime 100\ninstalltime x"
                // therefore ends with false: the bad last line decides, even though `time` still
                // holds 100.
                found = ParsePlausibleTime(NextWord(line, pos), time);
            }
            if (lastLine) break;
            lineStart = lineEnd + 1;
        }
        if (!found) return false;
        // The caller's value is written only here, so every failing path leaves it untouched.
        installTime = time;
        return true;
    } catch (...) {
        return false;
    }
}

bool LoadInstallTime(const std::wstring& folder, std::int32_t& installTime) noexcept {
    try {
        const std::wstring path = folder + L"\\" + kInstallTimeFileName;
        CUniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            LogDiagnostic(L"CreateFileW failed for " + path + L": " + SystemReasonText(::GetLastError()) + L"\n");
            return false;
        }
        std::string content;
        std::vector<char> chunk(4096);
        // The loop stops once at least kMaxMarkerBytes are held. The last chunk can overshoot by
        // up to 4095 bytes, which the resize below trims.
        while (content.size() < kMaxMarkerBytes) {
            DWORD read = 0;
            if (!::ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &read, nullptr)) {
                // What was read so far is still looked at.
                LogDiagnostic(L"ReadFile failed for " + path + L": " + SystemReasonText(::GetLastError()) + L"\n");
                break;
            }
            // A successful read of zero bytes is the end of the file.
            if (read == 0) break;
            content.append(chunk.data(), read);
        }
        if (content.size() > kMaxMarkerBytes) content.resize(kMaxMarkerBytes);
        if (!ParseInstallTime(content, installTime)) {
            LogDiagnostic(path + L" holds no valid \"installtime\" line: the install time is unknown\n");
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

int DaysSinceInstall(std::int32_t installTime, std::int32_t now) noexcept {
    // Each time is turned into its UTC day number on its own, so the count is
    // the number of midnights in between, not of whole 24-hour periods.
    const double nowDays = std::trunc(static_cast<double>(now) / 86400.0);
    // Example: installTime 86399 is day 0 and now 86400 is day 1, so the count is 1 although the
    // two are one second apart.
    const double installDays = std::trunc(static_cast<double>(installTime) / 86400.0);
    return static_cast<int>(nowDays - installDays);
}

std::int32_t CurrentTime32() noexcept {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // Only the low 32 bits of the 64-bit time are kept, and they are read as a signed value.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(now) & 0xFFFFFFFFu));
}

std::wstring DayCountText(bool installTimeKnown, std::int32_t installTime, std::int32_t now) {
    // An unknown time gives the fixed text, whatever installTime and now hold.
    if (!installTimeKnown) return kUnknownDayCount;
    return std::to_wstring(DaysSinceInstall(installTime, now));
}

std::wstring DayCountTextForFolder(const std::wstring& folder) noexcept {
    try {
        std::int32_t installTime = 0;
        const bool known = LoadInstallTime(folder, installTime);
        // DayCountText may throw while building its text, which is why the call sits inside the
        // try.
        return DayCountText(known, installTime, CurrentTime32());
    } catch (...) {
        return std::wstring();
    }
}
