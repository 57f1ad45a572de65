// Registry records of an install; see Registration.h.
#include "installer/Registration.h"

#include "system/DiagnosticLog.h"
#include "installer/ProductLayout.h"
#include "resources/ProductInfo.h"
#include "system/UniqueHandle.h"

#include <cstdio>
#include <vector>

namespace {

constexpr wchar_t kDisplayName[] = L"" TAVRIN_PRODUCT_NAME;
constexpr wchar_t kDisplayVersion[] = L"" TAVRIN_VERSION_TEXT;
constexpr wchar_t kPublisher[] = L"" TAVRIN_PUBLISHER;
constexpr DWORD kStringBufferUnits = 1024;

LSTATUS SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
}

LSTATUS SetDword(HKEY key, const wchar_t* name, DWORD value) {
    return ::RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// Local calendar date of a time in seconds since 1970, as yyyymmdd.
std::wstring LocalDateText(std::int64_t secondsSince1970) {
    // FILETIME counts 100 ns steps since 1601; 11644473600 s lie between.
    const ULONGLONG ticks = static_cast<ULONGLONG>(secondsSince1970 + 11644473600LL) * 10000000ULL;
    FILETIME utc{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    FILETIME local{};
    SYSTEMTIME date{};
    if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &date)) return std::wstring();
    wchar_t text[16] = {};
    std::swprintf(text, 16, L"%04u%02u%02u", date.wYear, date.wMonth, date.wDay);
    return text;
}

void LogRegistryFailure(const wchar_t* api, const std::wstring& what, LSTATUS error) {
    wchar_t code[16] = {};
    std::swprintf(code, 16, L"%ld", static_cast<long>(error));
    LogDiagnostic(std::wstring(api) + L" failed for " + what + L": " + code + L"\n");
}

}  // namespace

LSTATUS RegisterUninstallEntry(const CUninstallEntry& entry, std::wstring* failedValue, HKEY root,
                               const wchar_t* keyPath) noexcept {
    try {
        CUniqueRegKey key;
        const LSTATUS created = ::RegCreateKeyExW(root, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(),
                                                  nullptr);
        if (created != ERROR_SUCCESS) {
            LogRegistryFailure(L"RegCreateKeyExW", keyPath, created);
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
        };
        const struct {
            const wchar_t* name;
            DWORD value;
        } dwords[] = {{L"EstimatedSize", entry.estimatedSizeKb}, {L"NoModify", 1}, {L"NoRepair", 1}};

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
        for (const CStringValue& value : strings) note(value.name, SetString(key.get(), value.name, value.value));
        for (const auto& value : dwords) note(value.name, SetDword(key.get(), value.name, value.value));

        if (firstError != ERROR_SUCCESS && failedValue) *failedValue = firstName;
        return firstError;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

std::wstring RegistryFailureText(LSTATUS error) {
    wchar_t text[256] = {};
    std::swprintf(text, 256, L"注册表写入失败:%d", static_cast<int>(error));
    return text;
}

bool RegSetString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value) noexcept {
    CUniqueRegKey key;
    LSTATUS result = ::RegCreateKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                       key.put(), nullptr);
    if (result != ERROR_SUCCESS) return false;
    result = SetString(key.get(), name.c_str(), value);
    return result == ERROR_SUCCESS;
}

std::wstring RegGetString(const std::wstring& subkey, const std::wstring& name) noexcept {
    try {
        CUniqueRegKey key;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
            return std::wstring();
        // One unit more than the query may fill, always zero: a value stored
        // without its NUL still ends inside the buffer.
        std::vector<wchar_t> buffer(kStringBufferUnits + 1, L'\0');
        DWORD type = REG_NONE;
        DWORD bytes = kStringBufferUnits * sizeof(wchar_t);
        if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                               &bytes) != ERROR_SUCCESS)
            return std::wstring();
        if (type != REG_SZ && type != REG_EXPAND_SZ) return std::wstring();
        const size_t units = bytes / sizeof(wchar_t);
        std::wstring text(buffer.data(), units);
        return text.substr(0, text.find(L'\0'));
    } catch (...) {
        return std::wstring();
    }
}
