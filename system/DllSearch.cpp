// The DLL search of the programs; see DllSearch.h.
#include "system/DllSearch.h"

#include "system/SystemTool.h"

#include <string>

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Windows 8 and later, and Windows 7 with KB2533623; looked up so that the
// programs still start where it is missing.
SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories() {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return nullptr;
    return reinterpret_cast<SetDefaultDllDirectoriesFunction>(::GetProcAddress(kernel, "SetDefaultDllDirectories"));
}

}  // namespace

bool RestrictDllSearchToSystem32() noexcept {
    const SetDefaultDllDirectoriesFunction setDefault = FindSetDefaultDllDirectories();
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
    // The program's folder stays in the search then, but not the current one.
    ::SetDllDirectoryW(L"");
    return false;
}

HMODULE LoadSystemLibrary(const wchar_t* fileName) noexcept {
    HMODULE module = ::LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
    // The flag is unknown without KB2533623: name the file by its full path,
    // and let its own imports be looked for beside it first.
    try {
        const std::wstring folder = SystemFolder();
        if (folder.empty()) return nullptr;
        const std::wstring path = folder + L"\\" + fileName;
        return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}
