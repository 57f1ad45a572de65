// The DLL search of the programs; see DllSearch.h.
#include "system/DllSearch.h"

#include "system/DiagnosticLog.h"
#include "system/SystemTool.h"

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);

// Windows 8 and later, and Windows 7 with KB2533623; looked up so that the
// programs still start where it is missing.
SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories() noexcept {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return nullptr;
    return reinterpret_cast<SetDefaultDllDirectoriesFunction>(::GetProcAddress(kernel, "SetDefaultDllDirectories"));
}

bool IsBareName(const wchar_t* fileName) noexcept {
    if (fileName == nullptr || *fileName == L'\0') return false;
    for (const wchar_t* c = fileName; *c; ++c) {
        if (*c == L'\\' || *c == L'/' || *c == L':') return false;
    }
    return true;
}

// DLLs the programs' manifests take from the side-by-side store (common
// controls version 6). A full path would bypass that redirection and load
// System32's version 5; by bare name the activation context maps it to the
// store before any folder is searched.
bool IsSideBySideDll(const wchar_t* fileName) noexcept { return ::lstrcmpiW(fileName, L"comctl32.dll") == 0; }

}  // namespace

const CDllLoaderApi& SystemDllLoaderApi() noexcept {
    static const CDllLoaderApi s_api{FindSetDefaultDllDirectories(), &::SetDllDirectoryW, &::LoadLibraryExW};
    return s_api;
}

bool RestrictDllSearchToSystem32(const CDllLoaderApi& api) noexcept {
    if (api.setDefaultDllDirectories && api.setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return true;
    // The program's folder stays in the search then, but not the current one.
    api.setDllDirectoryW(L"");
    return false;
}

HMODULE LoadSystemLibrary(const wchar_t* fileName, const CDllLoaderApi& api) noexcept {
    // A path would make the flag below meaningless: the name is all we take.
    if (!IsBareName(fileName)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HMODULE module = api.loadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
    // The flag is unknown without KB2533623: name the file by its full path,
    // and let its own imports be looked for beside it first.
    if (IsSideBySideDll(fileName)) return api.loadLibraryExW(fileName, nullptr, 0);
    try {
        const std::wstring folder = SystemFolder();
        if (folder.empty()) return nullptr;
        const std::wstring path = folder + L"\\" + fileName;
        return api.loadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

std::vector<std::wstring> PreloadSystemDlls(const CDllLoaderApi& api) noexcept {
    std::vector<std::wstring> missing;
    try {
        for (const wchar_t* name : kPreloadedSystemDlls) {
            // Never freed: a DLL that left the process would be looked for
            // again by the next bare-name load.
            if (LoadSystemLibrary(name, api) == nullptr) {
                const DWORD error = ::GetLastError();
                missing.push_back(std::wstring(name) + L" (" + SystemReasonText(error) + L")");
            }
        }
    } catch (...) {
        // Out of memory for the list: what loaded stays loaded.
    }
    return missing;
}

void SecureDllLoading() noexcept {
    const bool restricted = RestrictDllSearchToSystem32();
    const std::vector<std::wstring> missing = PreloadSystemDlls();
    try {
        if (!restricted) {
            AppendToDiagnosticLog(L"SetDefaultDllDirectories is not available: system DLLs are loaded by their "
                                  L"full System32 path\n");
        }
        if (missing.empty()) return;
        std::wstring line = L"Not preloaded from System32 (not on this system):";
        for (const std::wstring& name : missing) line += L" " + name;
        AppendToDiagnosticLog(line + L"\n");
    } catch (...) {
        // The log line is lost, never the start.
    }
}
