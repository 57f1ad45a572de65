// Delay-loaded calls through our own helper: an export the DLL has is bound
// and called; an export the DLL lacks, or a DLL the system lacks, fails the
// call with the failure value of the DLL's convention and a last error, takes
// the arguments off the stack as the real function would, and the program
// goes on. The imports come from test import libraries made like the
// programs' own (tests/system/delayload/*.def, dlltool --output-delaylib).
#include "system/DelayLoad.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The delay-loaded imports as the compiler calls them (the import library's
// thunks, by their linker names), and one import's address slot.
extern "C" void TavrinDelayedProcessId() asm("_TavrinDelayedProcessId@0");
extern "C" void TavrinDelayedSetLastError() asm("_TavrinDelayedSetLastError@4");
extern "C" void TavrinMissingCall() asm("_TavrinMissingCall@12");
extern "C" void TavrinMissingWide() asm("_TavrinMissingWide@56");
extern "C" void BCryptTavrinMissing() asm("_BCryptTavrinMissing@8");
extern "C" void GdipTavrinMissing() asm("_GdipTavrinMissing@20");
extern "C" void TavrinMissingAccessible() asm("_TavrinMissingAccessible@16");
extern "C" void TavrinMissingAdapters() asm("_TavrinMissingAdapters@8");
extern "C" void TavrinAbsentCall() asm("_TavrinAbsentCall@8");
extern "C" FARPROC g_delayedProcessIdSlot asm("__imp__TavrinDelayedProcessId@0");

struct CCallOutcome {
    LONG value;
    DWORD error;
    // Bytes the stack pointer moved across the call: 0 when the callee took
    // off exactly the arguments it was given.
    LONG stackDrift;
};

// Calls `function` as its caller would, with `argumentWords`
// arguments of 0x5A5A5A5A pushed, and measures the stack around the call.
CCallOutcome CallThrough(void (*function)(), unsigned argumentWords, DWORD errorBefore) {
    ::SetLastError(errorBefore);
    LONG value = 0;
    LONG drift = 0;
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "movl %[words], %%ecx\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl $0x5A5A5A5A\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "call *%[function]\n\t"
        "movl %%esp, %%edx\n\t"
        "subl %%esi, %%edx\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(value), "=d"(drift)
        : [function] "D"(function), [words] "b"(argumentWords)
        : "ecx", "esi", "memory", "cc");
    const DWORD error = ::GetLastError();
    return {value, error, drift};
}

TEST(DelayLoadHelper, AnExportTheDllHasIsCalled) {
    const CCallOutcome id = CallThrough(&TavrinDelayedProcessId, 0, 0);
    EXPECT_EQ(static_cast<DWORD>(id.value), ::GetCurrentProcessId());
    EXPECT_EQ(id.stackDrift, 0);
    // Its slot now holds kernel32's own function: later calls go straight there.
    EXPECT_EQ(g_delayedProcessIdSlot, ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetCurrentProcessId"));

    // An argument reaches it: SetLastError(0x5A5A5A5A).
    const CCallOutcome set = CallThrough(&TavrinDelayedSetLastError, 1, 0);
    EXPECT_EQ(set.error, 0x5A5A5A5Au);
    EXPECT_EQ(set.stackDrift, 0);
}

TEST(DelayLoadHelper, AMissingExportOrDllFailsTheCallAndTheProgramGoesOn) {
    const struct {
        const char* name;
        void (*function)();
        unsigned argumentWords;
        DelayLoadFailureKind kind;
        DWORD error;
    } cases[] = {
        {"kernel32.dll!TavrinMissingCall", &TavrinMissingCall, 3, DelayLoadFailureKind::Zero, ERROR_PROC_NOT_FOUND},
        {"kernel32.dll!TavrinMissingWide", &TavrinMissingWide, 14, DelayLoadFailureKind::Zero, ERROR_PROC_NOT_FOUND},
        {"bcrypt.dll!BCryptTavrinMissing", &BCryptTavrinMissing, 2, DelayLoadFailureKind::NtStatus, ERROR_PROC_NOT_FOUND},
        {"gdiplus.dll!GdipTavrinMissing", &GdipTavrinMissing, 5, DelayLoadFailureKind::GdiplusStatus,
         ERROR_PROC_NOT_FOUND},
        {"oleacc.dll!TavrinMissingAccessible", &TavrinMissingAccessible, 4, DelayLoadFailureKind::HResult,
         ERROR_PROC_NOT_FOUND},
        {"iphlpapi.dll!TavrinMissingAdapters", &TavrinMissingAdapters, 2, DelayLoadFailureKind::Win32Error,
         ERROR_PROC_NOT_FOUND},
        {"tavrinabsent.dll!TavrinAbsentCall", &TavrinAbsentCall, 2, DelayLoadFailureKind::Zero, ERROR_MOD_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice: the import is not bound to the failure, so the second call
        // fails the same way and sets its error again.
        for (int call = 0; call < 2; ++call) {
            const CCallOutcome outcome = CallThrough(c.function, c.argumentWords, ERROR_SUCCESS);
            EXPECT_EQ(outcome.value, DelayLoadFailureValue(c.kind));
            EXPECT_EQ(outcome.error, c.error);
            EXPECT_EQ(outcome.stackDrift, 0) << "the failed call left the stack moved";
        }
    }
    // Still alive, and a delay-loaded call that works still works.
    EXPECT_EQ(static_cast<DWORD>(CallThrough(&TavrinDelayedProcessId, 0, 0).value), ::GetCurrentProcessId());
}

// Each kind's value is a failure by its own API's reading.
TEST(DelayLoadHelper, EachFailureValueReadsAsAFailure) {
    EXPECT_EQ(DelayLoadFailureValue(DelayLoadFailureKind::Zero), 0);                      // FALSE / NULL
    EXPECT_LT(DelayLoadFailureValue(DelayLoadFailureKind::NtStatus), 0);                  // !NT_SUCCESS
    EXPECT_TRUE(FAILED(DelayLoadFailureValue(DelayLoadFailureKind::HResult)));
    EXPECT_NE(DelayLoadFailureValue(DelayLoadFailureKind::Win32Error), ERROR_SUCCESS);
    EXPECT_NE(static_cast<UCHAR>(DelayLoadFailureValue(DelayLoadFailureKind::Win32Error)), 0);  // Netbios: not NRC_GOODRET
    EXPECT_NE(DelayLoadFailureValue(DelayLoadFailureKind::GdiplusStatus), 0);             // not Gdiplus::Ok
}

TEST(DelayLoadHelper, TheFailureKindFollowsTheDllAndItsExceptions) {
    const struct {
        const char* dll;
        const char* function;
        DelayLoadFailureKind kind;
    } cases[] = {
        {"BCRYPT.dll", "BCryptGenRandom", DelayLoadFailureKind::NtStatus},
        {"crypt32.dll", "CertOpenStore", DelayLoadFailureKind::Zero},
        {"secur32.dll", "AcquireCredentialsHandleW", DelayLoadFailureKind::HResult},
        {"secur32.dll", "InitSecurityInterfaceW", DelayLoadFailureKind::Zero},
        {"iphlpapi.dll", "GetAdaptersInfo", DelayLoadFailureKind::Win32Error},
        {"iphlpapi.dll", "if_nametoindex", DelayLoadFailureKind::Zero},
        {"netapi32.dll", "Netbios", DelayLoadFailureKind::Win32Error},
        {"gdiplus.dll", "GdiplusStartup", DelayLoadFailureKind::GdiplusStatus},
        {"gdiplus.dll", "GdipCreateBitmapFromFile", DelayLoadFailureKind::GdiplusStatus},
        {"gdiplus.dll", "GdipAlloc", DelayLoadFailureKind::Zero},
        {"comctl32.dll", "SetWindowSubclass", DelayLoadFailureKind::Zero},
        {"oleacc.dll", "AccessibleObjectFromWindow", DelayLoadFailureKind::HResult},
        {"oleacc.dll", "GetRoleTextW", DelayLoadFailureKind::Zero},
        {"elsewhere.dll", "Anything", DelayLoadFailureKind::Zero},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DelayLoadFailureKindOf(c.dll, c.function), c.kind) << c.dll << "!" << c.function;
    }
}

TEST(DelayLoadHelper, ADecoratedNameGivesTheFunctionAndItsArgumentBytes) {
    const struct {
        const char* decorated;
        const char* name;
        unsigned bytes;
    } cases[] = {
        {"GdipDrawImageRectRectI@56", "GdipDrawImageRectRectI", 56},
        {"GetTickCount@0", "GetTickCount", 0},
        {"cdeclFunction", "cdeclFunction", 0},
        {"Odd@Name@8", "Odd@Name", 8},
        {"NotDigits@8x", "NotDigits@8x", 0},
        {"@12", "@12", 0},
        {"Trailing@", "Trailing@", 0},
    };
    for (const auto& c : cases) {
        char name[64] = {};
        unsigned bytes = 99;
        ASSERT_TRUE(SplitDecoratedImport(c.decorated, name, sizeof(name), &bytes)) << c.decorated;
        EXPECT_STREQ(name, c.name) << c.decorated;
        EXPECT_EQ(bytes, c.bytes) << c.decorated;
    }
    char small[4] = {};
    unsigned bytes = 0;
    EXPECT_FALSE(SplitDecoratedImport("LongName@4", small, sizeof(small), &bytes));
}

TEST(DelayLoadHelper, NoFailureFunctionForArgumentsItCannotTakeOff) {
    EXPECT_NE(FailedCallFunction(0, DelayLoadFailureKind::Zero), nullptr);
    EXPECT_NE(FailedCallFunction(kMaxFailedCallArgumentBytes, DelayLoadFailureKind::HResult), nullptr);
    EXPECT_EQ(FailedCallFunction(kMaxFailedCallArgumentBytes + 4, DelayLoadFailureKind::Zero), nullptr);
    EXPECT_EQ(FailedCallFunction(6, DelayLoadFailureKind::Zero), nullptr);
    // One function per size and kind: a size never shares another's.
    EXPECT_NE(FailedCallFunction(8, DelayLoadFailureKind::Zero), FailedCallFunction(12, DelayLoadFailureKind::Zero));
    EXPECT_NE(FailedCallFunction(8, DelayLoadFailureKind::Zero), FailedCallFunction(8, DelayLoadFailureKind::NtStatus));
}

}  // namespace
