// Our delay-load helper (system/DelayLoadHelper.cpp), which takes the place
// of the toolchain's: a delay-loaded system DLL comes from System32 only, and
// a DLL or export that is missing fails the call that needed it with a value
// its caller reads as failure, instead of ending the process.
//
// The delay-load import libraries (cmake/DelayLoad.cmake) keep the stdcall
// decoration in the names they import ("GdipFree@4"): the helper looks the
// function up without it and learns from it how many bytes of arguments a
// failed call has to take off the stack.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>

// What a failed delay-loaded call returns, by the calling convention of the
// DLL's functions. Values never change.
enum class DelayLoadFailureKind : int {
    Zero = 0,           // FALSE, NULL, 0: BOOL and pointer results (crypt32, comctl32, ...)
    NtStatus = 1,       // STATUS_ENTRYPOINT_NOT_FOUND (bcrypt)
    HResult = 2,        // HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND): SSPI, oleacc
    Win32Error = 3,     // ERROR_PROC_NOT_FOUND as the result (iphlpapi, netapi32)
    GdiplusStatus = 4,  // GDI+'s Win32Error (7), never Ok
};

// The kind for `functionName` (undecorated) of `dllName` (any case):
// the DLL's convention, and the few functions of it that return a pointer,
// a BOOLEAN or a count instead.
DelayLoadFailureKind DelayLoadFailureKindOf(const char* dllName, const char* functionName) noexcept;

// The value a failed call of that kind returns.
LONG DelayLoadFailureValue(DelayLoadFailureKind kind) noexcept;

// Splits an imported name "Name@12" into "Name" (written to `name`, at most
// `capacity` bytes with its terminator) and 12 (`argumentBytes`); a name
// without a decoration is copied whole with 0 bytes (cdecl: the caller
// cleans up). False when the name does not fit.
bool SplitDecoratedImport(const char* decorated, char* name, std::size_t capacity,
                          unsigned* argumentBytes) noexcept;

// The function a failed call jumps to instead: it takes `argumentBytes` off
// the stack (a multiple of 4, at most kMaxFailedCallArgumentBytes) and
// returns the kind's value. Null when no such function exists.
inline constexpr unsigned kMaxFailedCallArgumentBytes = 64;
FARPROC FailedCallFunction(unsigned argumentBytes, DelayLoadFailureKind kind) noexcept;
