// The delay-load helper of every module we build (see DelayLoad.h). The
// toolchain's helper loads by the default search and, when a DLL or an export
// is missing, raises an exception nothing of ours handles: the process ends.
// This one is linked in its place (the link option in system/CMakeLists.txt):
// it loads from System32 only and answers a missing DLL or export with a
// function that fails the call.
#include "system/DelayLoad.h"

#include "system/DiagnosticLog.h"
#include "system/DllSearch.h"

#include <delayimp.h>

#include <cstring>
#include <string>
#include <utility>

// The module this copy of the helper is linked into: the delay-load tables it
// is handed belong to it.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

// A failed call's stack arguments, as one block the callee takes off.
template <unsigned kWords>
struct CStackWords {
    DWORD words[kWords];
};

template <unsigned kWords, LONG kValue>
LONG WINAPI FailedCall(CStackWords<kWords>) noexcept {
    return kValue;
}

template <LONG kValue>
LONG WINAPI FailedCallWithoutArguments() noexcept {
    return kValue;
}

constexpr LONG kNtStatusFailure = static_cast<LONG>(0xC0000139L);  // STATUS_ENTRYPOINT_NOT_FOUND
constexpr LONG kHresultFailure = static_cast<LONG>(0x8007007FL);   // HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)
constexpr LONG kGdiplusWin32Error = 7;                              // Gdiplus::Win32Error

template <unsigned kWords>
FARPROC FailedCallOfSize(DelayLoadFailureKind kind) noexcept {
    if constexpr (kWords == 0) {
        switch (kind) {
            case DelayLoadFailureKind::Zero: return reinterpret_cast<FARPROC>(&FailedCallWithoutArguments<0>);
            case DelayLoadFailureKind::NtStatus: return reinterpret_cast<FARPROC>(&FailedCallWithoutArguments<kNtStatusFailure>);
            case DelayLoadFailureKind::HResult: return reinterpret_cast<FARPROC>(&FailedCallWithoutArguments<kHresultFailure>);
            case DelayLoadFailureKind::Win32Error: return reinterpret_cast<FARPROC>(&FailedCallWithoutArguments<ERROR_PROC_NOT_FOUND>);
            case DelayLoadFailureKind::GdiplusStatus: return reinterpret_cast<FARPROC>(&FailedCallWithoutArguments<kGdiplusWin32Error>);
        }
    } else {
        switch (kind) {
            case DelayLoadFailureKind::Zero: return reinterpret_cast<FARPROC>(&FailedCall<kWords, 0>);
            case DelayLoadFailureKind::NtStatus: return reinterpret_cast<FARPROC>(&FailedCall<kWords, kNtStatusFailure>);
            case DelayLoadFailureKind::HResult: return reinterpret_cast<FARPROC>(&FailedCall<kWords, kHresultFailure>);
            case DelayLoadFailureKind::Win32Error: return reinterpret_cast<FARPROC>(&FailedCall<kWords, ERROR_PROC_NOT_FOUND>);
            case DelayLoadFailureKind::GdiplusStatus: return reinterpret_cast<FARPROC>(&FailedCall<kWords, kGdiplusWin32Error>);
        }
    }
    return nullptr;
}

template <unsigned... kWords>
FARPROC FailedCallOf(unsigned words, DelayLoadFailureKind kind, std::integer_sequence<unsigned, kWords...>) noexcept {
    FARPROC function = nullptr;
    ((words == kWords ? (function = FailedCallOfSize<kWords>(kind), 0) : 0), ...);
    return function;
}

// A DLL's convention, or a function of it that differs, by name prefix; the
// first rule that matches counts. DLLs without a rule return Zero.
struct CFailureRule {
    const char* dll;
    const char* functionPrefix;
    DelayLoadFailureKind kind;
};
constexpr CFailureRule kFailureRules[] = {
    {"bcrypt.dll", "", DelayLoadFailureKind::NtStatus},
    // SSPI returns SECURITY_STATUS; these few a pointer or a BOOLEAN.
    {"secur32.dll", "InitSecurityInterface", DelayLoadFailureKind::Zero},
    {"secur32.dll", "GetUserNameEx", DelayLoadFailureKind::Zero},
    {"secur32.dll", "GetComputerObjectName", DelayLoadFailureKind::Zero},
    {"secur32.dll", "TranslateName", DelayLoadFailureKind::Zero},
    {"secur32.dll", "", DelayLoadFailureKind::HResult},
    // if_nametoindex and friends: an index or a pointer.
    {"iphlpapi.dll", "if_", DelayLoadFailureKind::Zero},
    {"iphlpapi.dll", "", DelayLoadFailureKind::Win32Error},
    // NET_API_STATUS; Netbios's UCHAR then reads 0x7F, which is not NRC_GOODRET.
    {"netapi32.dll", "", DelayLoadFailureKind::Win32Error},
    {"gdiplus.dll", "GdipAlloc", DelayLoadFailureKind::Zero},
    {"gdiplus.dll", "GdipCreateHalftonePalette", DelayLoadFailureKind::Zero},
    {"gdiplus.dll", "", DelayLoadFailureKind::GdiplusStatus},
    {"oleacc.dll", "GetRoleText", DelayLoadFailureKind::Zero},
    {"oleacc.dll", "GetStateText", DelayLoadFailureKind::Zero},
    {"oleacc.dll", "GetProcessHandleFromHwnd", DelayLoadFailureKind::Zero},
    {"oleacc.dll", "", DelayLoadFailureKind::HResult},
};

bool StartsWith(const char* text, const char* prefix) noexcept {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Failed imports already named in the log: each one once, whichever thread
// meets it. A full table only stops the logging.
constexpr int kLoggedFailureSlots = 32;
void* volatile g_loggedFailures[kLoggedFailureSlots] = {};

bool FirstFailureOf(FARPROC* iatEntry) noexcept {
    for (int slot = 0; slot < kLoggedFailureSlots; ++slot) {
        void* const previous = ::InterlockedCompareExchangePointer(&g_loggedFailures[slot], iatEntry, nullptr);
        if (previous == nullptr) return true;
        if (previous == iatEntry) return false;
    }
    return false;
}

void LogFailure(const char* dll, const char* function, DWORD error) noexcept {
    try {
        std::wstring line = L"Delay-loaded ";
        for (const char* c = dll; *c; ++c) line += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        line += L"!";
        for (const char* c = function; *c; ++c) line += static_cast<wchar_t>(static_cast<unsigned char>(*c));
        line += L" is not available (" + SystemReasonText(error) + L"): its calls fail\n";
        AppendToDiagnosticLog(line);
    } catch (...) {
    }
    ::SetLastError(error);
}

template <typename T>
T* AtRva(RVA rva) noexcept {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(&__ImageBase) + rva);
}

// The import's failure function; the reason is left in the last error, set
// again on every call (the import is not bound to it, so each call comes
// back here). Without a failure function of that size the call cannot be
// failed safely, and the toolchain's exception is raised as before.
FARPROC Fail(FARPROC* iatEntry, const char* dll, const char* function, unsigned argumentBytes,
             DWORD error) noexcept {
    if (FirstFailureOf(iatEntry)) LogFailure(dll, function, error);
    const FARPROC failed = FailedCallFunction(argumentBytes, DelayLoadFailureKindOf(dll, function));
    if (failed == nullptr) {
        ::RaiseException(VcppException(ERROR_SEVERITY_ERROR, error), 0, 0, nullptr);
    }
    ::SetLastError(error);
    return failed;
}

}  // namespace

DelayLoadFailureKind DelayLoadFailureKindOf(const char* dllName, const char* functionName) noexcept {
    if (dllName == nullptr || functionName == nullptr) return DelayLoadFailureKind::Zero;
    for (const CFailureRule& rule : kFailureRules) {
        if (::lstrcmpiA(dllName, rule.dll) == 0 && StartsWith(functionName, rule.functionPrefix)) return rule.kind;
    }
    return DelayLoadFailureKind::Zero;
}

LONG DelayLoadFailureValue(DelayLoadFailureKind kind) noexcept {
    switch (kind) {
        case DelayLoadFailureKind::Zero: return 0;
        case DelayLoadFailureKind::NtStatus: return kNtStatusFailure;
        case DelayLoadFailureKind::HResult: return kHresultFailure;
        case DelayLoadFailureKind::Win32Error: return ERROR_PROC_NOT_FOUND;
        case DelayLoadFailureKind::GdiplusStatus: return kGdiplusWin32Error;
    }
    return 0;
}

bool SplitDecoratedImport(const char* decorated, char* name, std::size_t capacity, unsigned* argumentBytes) noexcept {
    const std::size_t length = std::strlen(decorated);
    std::size_t nameLength = length;
    unsigned bytes = 0;
    const char* at = std::strrchr(decorated, '@');
    // "@" followed by digits to the end, after at least one character.
    if (at != nullptr && at != decorated && at[1] != '\0' && at[1 + std::strspn(at + 1, "0123456789")] == '\0' &&
        std::strlen(at + 1) <= 4) {
        nameLength = static_cast<std::size_t>(at - decorated);
        for (const char* digit = at + 1; *digit; ++digit) bytes = bytes * 10 + static_cast<unsigned>(*digit - '0');
    }
    if (nameLength + 1 > capacity) return false;
    std::memcpy(name, decorated, nameLength);
    name[nameLength] = '\0';
    *argumentBytes = bytes;
    return true;
}

FARPROC FailedCallFunction(unsigned argumentBytes, DelayLoadFailureKind kind) noexcept {
    if (argumentBytes % 4 != 0 || argumentBytes > kMaxFailedCallArgumentBytes) return nullptr;
    return FailedCallOf(argumentBytes / 4, kind, std::make_integer_sequence<unsigned, kMaxFailedCallArgumentBytes / 4 + 1>());
}

// Called by the delay-load thunks of this module (dlltool's __tailMerge_*)
// with the DLL's descriptor and the import's address slot; returns the
// address the thunk jumps to. Threads may meet here at once: each stores the
// same values.
extern "C" FARPROC WINAPI __delayLoadHelper2(PCImgDelayDescr descriptor, FARPROC* iatEntry) noexcept {
    const char* const dll = AtRva<const char>(descriptor->rvaDLLName);
    HMODULE* const moduleSlot = AtRva<HMODULE>(descriptor->rvaHmod);
    const IMAGE_THUNK_DATA* const names = AtRva<const IMAGE_THUNK_DATA>(descriptor->rvaINT);
    FARPROC* const addresses = AtRva<FARPROC>(descriptor->rvaIAT);
    const IMAGE_THUNK_DATA& import = names[iatEntry - addresses];

    char function[256] = {};
    unsigned argumentBytes = 0;
    const char* lookup = nullptr;
    if (IMAGE_SNAP_BY_ORDINAL(import.u1.Ordinal)) {
        // Our import libraries import by name only; an ordinal carries no
        // argument size, so it can only be failed by the exception.
        lookup = reinterpret_cast<const char*>(IMAGE_ORDINAL(import.u1.Ordinal));
        std::strcpy(function, "#ordinal");
        argumentBytes = 1;
    } else {
        const auto* byName = AtRva<const IMAGE_IMPORT_BY_NAME>(static_cast<RVA>(import.u1.AddressOfData));
        const char* decorated = reinterpret_cast<const char*>(byName->Name);
        if (!SplitDecoratedImport(decorated, function, sizeof(function), &argumentBytes)) {
            return Fail(iatEntry, dll, "(name too long)", 1, ERROR_PROC_NOT_FOUND);
        }
        lookup = function;
    }

    HMODULE module = static_cast<HMODULE>(
        ::InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(moduleSlot), nullptr, nullptr));
    if (module == nullptr) {
        wchar_t wideName[MAX_PATH] = {};
        size_t length = 0;
        for (; dll[length] != '\0' && length + 1 < MAX_PATH; ++length) {
            wideName[length] = static_cast<wchar_t>(static_cast<unsigned char>(dll[length]));
        }
        module = LoadSystemLibrary(wideName);
        if (module == nullptr) return Fail(iatEntry, dll, function, argumentBytes, ERROR_MOD_NOT_FOUND);
        void* const earlier =
            ::InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(moduleSlot), module, nullptr);
        if (earlier != nullptr) {
            // Another thread stored it first: one reference is enough.
            ::FreeLibrary(module);
            module = static_cast<HMODULE>(earlier);
        }
    }
    const FARPROC address = ::GetProcAddress(module, lookup);
    if (address == nullptr) return Fail(iatEntry, dll, function, argumentBytes, ERROR_PROC_NOT_FOUND);
    ::InterlockedExchangePointer(reinterpret_cast<void* volatile*>(iatEntry), reinterpret_cast<void*>(address));
    return address;
}
