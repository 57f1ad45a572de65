// The registry records of an install: the Windows uninstall entry (machine
// wide) and the remembered install folder (per user), plus the two small
// string routines the installer uses for its own values under HKCU.
#pragma once

#include "system/ProductFacts.h"

#include <windows.h>

#include <cstdint>
#include <string>

// Caption of the message box that reports a failed uninstall-entry write.
inline constexpr wchar_t kRegistryFailureCaption[] = L"UninstallString";

// What the uninstall entry describes.
struct CUninstallEntry {
    std::wstring productFolder;    // the installed product folder, ending in "\"
    DWORD estimatedSizeKb = 0;     // size of the installed tree in KiB
    std::int64_t installTime = 0;  // seconds since 1970-01-01 UTC (the install click)
};

// Creates or opens the uninstall key under `root` and writes "UninstallString"
// ("\"<folder>UnInstall.exe\""), "DisplayName" ("TavrinIP"), "DisplayIcon"
// (<folder>TavrinIP.exe), "DisplayVersion", "Publisher", "InstallLocation"
// (<folder>), "InstallDate" (local yyyymmdd of the install time),
// "QuietUninstallString" ("\"<folder>UnInstall.exe\" /S") as REG_SZ and
// "EstimatedSize", "NoModify" = 1, "NoRepair" = 1 as REG_DWORD. Goes on after a
// failed value and returns the first failure's Win32 code (ERROR_SUCCESS when
// everything was written); `failedValue`, when given, receives the name of
// that value (or of the key) and is untouched on success. Shows nothing: the
// caller shows RegistryFailureText. `root`/`keyPath` exist for tests.
LSTATUS RegisterUninstallEntry(const CUninstallEntry& entry, std::wstring* failedValue = nullptr,
                               HKEY root = HKEY_LOCAL_MACHINE, const wchar_t* keyPath = kUninstallKeyPath) noexcept;

// "注册表写入失败:<code>", the text of the registry failure box.
std::wstring RegistryFailureText(LSTATUS error);

// Writes REG_SZ `name` = `value` under HKEY_CURRENT_USER\`subkey` (created when
// missing). True when the key could be opened and the value written.
bool RegSetString(const std::wstring& subkey, const std::wstring& name, const std::wstring& value) noexcept;

// Reads string value `name` under HKEY_CURRENT_USER\`subkey`: its text up to
// the first NUL. Empty when the key or value is missing, is not REG_SZ or
// REG_EXPAND_SZ (left unexpanded), or holds more than 1024 UTF-16 units.
// Never reads past its buffer, also for values stored without a NUL.
std::wstring RegGetString(const std::wstring& subkey, const std::wstring& name) noexcept;
