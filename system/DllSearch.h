// Where the programs' DLLs come from. Both programs run elevated from a
// folder anyone may drop files into (Downloads): a DLL found there by name
// would run as administrator. The entry restricts the search to System32
// before anything else happens; the system DLLs that are not KnownDLLs are
// delay-loaded (cmake/DelayLoad.cmake) and so come from there too.
#pragma once

#include <winsock2.h>
#include <windows.h>

// Makes System32 the only folder LoadLibrary and the delay-load helper search
// (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)), for the whole
// process and every thread. Where the system lacks that call (Windows 7
// without KB2533623) it at least takes the current folder out of the search
// and returns false. Call it first in the program's entry, while no other
// thread runs.
bool RestrictDllSearchToSystem32() noexcept;

// Loads `fileName` (for example L"xmllite.dll") from System32 only, never
// from the program's or the current folder. Null on failure (GetLastError).
HMODULE LoadSystemLibrary(const wchar_t* fileName) noexcept;
