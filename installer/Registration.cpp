// Registry records of an install; see Registration.h.
#include "installer/Registration.h"

#include "system/RegistryText.h"

#include "system/ProductLayout.h"
#include "resources/ProductInfo.h"
#include "system/DiagnosticLog.h"
#include "system/UniqueHandle.h"

#include <cstdio>
#include <vector>

namespace {

// The empty wide literal joined to the narrow macro text makes the whole a wide literal, so
// ProductInfo.h's plain macros, which the resource compiler also reads, serve as wchar_t text
// here.
constexpr wchar_t kDisplayName[] = L"" TAVRIN_PRODUCT_NAME;
constexpr wchar_t kDisplayVersion[] = L"" TAVRIN_VERSION_TEXT;
constexpr wchar_t kPublisher[] = L"" TAVRIN_PUBLISHER;
// 1024 UTF-16 units, the longest text RegGetString returns; it is turned into bytes where the read
// rules are set.
constexpr DWORD kStringBufferUnits = 1024;

// The value is passed as its 4 raw bytes in the machine's own order, which is what REG_DWORD
// holds.
LSTATUS SetDword(HKEY key, const wchar_t* name, DWORD value) {
    return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// Local calendar date of a time in seconds since 1970, as yyyymmdd.
std::wstring LocalDateText(std::int64_t secondsSince1970) {
    // FILETIME counts 100 ns steps since 1601; 11644473600 s lie between.
    const ULONGLONG ticks = static_cast<ULONGLONG>(secondsSince1970 + 11644473600LL) * 10000000ULL;
    // FILETIME takes the 64-bit tick count as two 32-bit halves; for example, 0 seconds gives
    // 116444736000000000 ticks.
    FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    FILETIME local{};
    SYSTEMTIME date{};
    // If either conversion fails, the date is empty text, and RegisterUninstallEntry still writes
    // that as InstallDate.
    if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &date)) return std::wstring();
    wchar_t text[16] = {};
    // The zero padding always gives eight digits: month 3 and day 7 become 03 and 07.
    std::swprintf(text, 16, L"%04u%02u%02u", date.wYear, date.wMonth, date.wDay);
    return text;
}

void LogRegistryFailure(const wchar_t* api, const std::wstring& what, LSTATUS error) {
    LogApiFailure(api, what, static_cast<DWORD>(error));
}

}  // namespace

LSTATUS RegisterUninstallEntry(const CUninstallEntry& entry, std::wstring* failedValue, HKEY root,
                               const wchar_t* keyPath) noexcept {
    try {
        CUniqueRegKey key;
        // This opens the key if it exists and creates it otherwise. It asks only for KEY_SET_VALUE
        // because nothing is read back, and `key` owns the handle and closes it on every return.
        const LSTATUS created = ::RegCreateKeyExW(root, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                                                  nullptr);
        if (created != ERROR_SUCCESS) {
            LogRegistryFailure(L"RegCreateKeyExW", keyPath, created);
            // When the key itself cannot be had, the key path is reported in place of a value
            // name, and no value is tried.
            if (failedValue) *failedValue = keyPath;
            return created;
        }

        const std::wstring& folder = entry.productFolder;
        const std::wstring installDate = LocalDateText(entry.installTime);
        struct CStringValue {
            const wchar_t* name;
            std::wstring value;
        };
        const CStringValue strings[] = {
            {L"UninstallString", L"\"" + folder + kUninstallerProgramName + L"\""},
            {L"DisplayName", kDisplayName},
            {L"DisplayIcon", folder + kProductProgramName},
            {L"DisplayVersion", kDisplayVersion},
            {L"Publisher", kPublisher},
            {L"InstallLocation", folder},
            {L"InstallDate", installDate},
            // What Windows and package managers start for a removal without questions.
            {L"QuietUninstallString", L"\"" + folder + kUninstallerProgramName + L"\" /S"},
        };
        const struct {
            const wchar_t* name;
            DWORD value;
        } dwords[] = {{L"EstimatedSize", entry.estimatedSizeKb}, {L"NoModify", 1}, {L"NoRepair", 1}};

        // Only the earliest failure is kept for the caller; later ones are logged but do not
        // overwrite it.
        LSTATUS firstError = ERROR_SUCCESS;
        const wchar_t* firstName = nullptr;
        auto note = [&](const wchar_t* name, LSTATUS error) {
            if (error == ERROR_SUCCESS) return;
            LogRegistryFailure(L"RegSetValueExW", name, error);
            if (firstError == ERROR_SUCCESS) {
                firstError = error;
                firstName = name;
            }
        };
        // Strings are written first, then DWORDs, each one whatever happened before, so one
        // refused value does not leave the others unwritten.
        for (const CStringValue& value : strings) note(value.name, WriteRegistryString(key.get(), value.name, value.value));
        for (const auto& value : dwords) note(value.name, SetDword(key.get(), value.name, value.value));

        if (firstError != ERROR_SUCCESS && failedValue) *failedValue = firstName;
        return firstError;
    } catch (...) {
        // Any exception, such as a failed allocation while building a value's text, is reported as
        // ERROR_NOT_ENOUGH_MEMORY. Values written before it stay, and `failedValue` is left as it
        // was.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

std::wstring RegistryFailureText(LSTATUS error) {
    wchar_t text[256] = {};
    // The code is printed as a signed decimal number.
    std::swprintf(text, 256, L"注册表写入失败:%d", static_cast<int>(error));
    return text;
}

bool RegSetString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value) noexcept {
    return WriteRegistryText(HKEY_CURRENT_USER, subkey, name, value);
}

std::wstring RegGetString(const std::wstring& subkey, const std::wstring& name) noexcept {
    CRegistryTextRules rules;
    // 1024 units times 2 bytes is a limit of 2048 bytes.
    rules.maxBytes = kStringBufferUnits * sizeof(wchar_t);
    rules.wholeUnitsOnly = true;
    std::wstring text;
    // The status is not checked: the caller gets whatever text the read left, which starts empty.
    ReadRegistryText(HKEY_CURRENT_USER, subkey, name, text, rules);
    return text;
}
