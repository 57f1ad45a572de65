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
