// A test heap that makes reads and writes past the end of a heap block fault
// at once: while a CGuardedHeapScope lives on a thread, every operator new of
// that thread places its block flush against an inaccessible page. Blocks of
// other threads and of the C runtime (malloc) are ordinary heap blocks.
#pragma once

#include <cstddef>

class CGuardedHeapScope {
public:
    CGuardedHeapScope() noexcept;
    ~CGuardedHeapScope();
    CGuardedHeapScope(const CGuardedHeapScope&) = delete;
    CGuardedHeapScope& operator=(const CGuardedHeapScope&) = delete;
};

// How many blocks have been placed against a guard page so far (all threads):
// lets a test show that its code ran under the guard.
std::size_t GuardedBlockCount() noexcept;

// True when the byte at `address` cannot be read (e.g. a guard page).
bool IsUnreadable(const void* address) noexcept;

// Exit code of a test program that linked this heap and met an access
// violation (a read or write past a guarded block, or any other): the fault
// is printed to standard error and the process ends at once, without the
// system's crash handler, which under Wine waits on a dialog.
inline constexpr int kFaultExitCode = 97;
