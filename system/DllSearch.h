// Where the programs' DLLs come from. Both programs run elevated from a
// folder anyone may drop files into (Downloads): a DLL found there by name
// would run as administrator. The entry restricts the search to System32
// before anything else happens and puts System32's copies of the DLLs that
// system components load by bare name into the process; the system DLLs that
// are not KnownDLLs are delay-loaded (cmake/DelayLoad.cmake,
// system/DelayLoadHelper.cpp) from System32 too.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

// The loader calls the DLL search is made of. The system's by default; tests
// hand in their own to play a system that lacks or refuses one of them
// (Windows 7 without KB2533623).
struct CDllLoaderApi {
    // Null where the system lacks the call.
    BOOL(WINAPI* setDefaultDllDirectories)(DWORD directoryFlags);
    BOOL(WINAPI* setDllDirectoryW)(LPCWSTR folder);
    HMODULE(WINAPI* loadLibraryExW)(LPCWSTR fileName, HANDLE reserved, DWORD flags);
};

// The running system's calls (SetDefaultDllDirectories looked up, so that
// the programs start where it is missing).
const CDllLoaderApi& SystemDllLoaderApi() noexcept;

// Makes System32 the only folder LoadLibrary searches
// (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)), for the whole
// process and every thread. Where the system lacks that call it at least
// takes the current folder out of the search (SetDllDirectoryW(L"")) and
// returns false: the program's folder then stays searched, which is why every
// DLL we load, delay-loaded ones included, is named by LoadSystemLibrary, and
// PreloadSystemDlls runs right after. Call it first in the program's entry,
// while no other thread runs.
bool RestrictDllSearchToSystem32(const CDllLoaderApi& api = SystemDllLoaderApi()) noexcept;

// Loads `fileName` (a bare name such as L"xmllite.dll") from System32 only,
// never from the program's or the current folder: with
// LOAD_LIBRARY_SEARCH_SYSTEM32, or, where the system refuses that flag with
// ERROR_INVALID_PARAMETER, by its full path "<System32>\<fileName>". A name
// holding a path separator is refused (ERROR_INVALID_PARAMETER). Null on
// failure, with the reason in GetLastError. Any thread may call it.
HMODULE LoadSystemLibrary(const wchar_t* fileName, const CDllLoaderApi& api = SystemDllLoaderApi()) noexcept;

// DLLs that system components (the common controls, the shell, GDI+, COM,
// the crypto providers) load by bare name on their own, where our search
// restriction may not reach them: a later load by name finds the copy already
// in the process.
inline constexpr const wchar_t* kPreloadedSystemDlls[] = {
    L"uxtheme.dll", L"dwmapi.dll",  L"version.dll",  L"propsys.dll", L"windowscodecs.dll",
    L"cryptbase.dll", L"userenv.dll", L"setupapi.dll", L"apphelp.dll", L"profapi.dll",
};

// Loads every DLL of `names` from System32 (LoadSystemLibrary) and keeps it
// loaded for the life of the process. Returns the names that could not be
// loaded (not every Windows has every one), each with its reason. Call it
// right after RestrictDllSearchToSystem32, before any window or COM exists.
std::vector<std::wstring> PreloadSystemDlls(const CDllLoaderApi& api = SystemDllLoaderApi()) noexcept;

// The programs' start: restricts the search, preloads kPreloadedSystemDlls
// and writes one quiet log line (no standard output) naming the DLLs that
// were not there and, when it applies, that the search could not be
// restricted. Call it first in the program's entry, after the program's
// identity is set (the log's name depends on it).
void SecureDllLoading() noexcept;
