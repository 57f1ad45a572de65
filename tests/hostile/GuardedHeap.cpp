// Guard-page placement of heap blocks; see GuardedHeap.h. Replaces the global
// operator new and delete of the test program that links it.
#include "tests/hostile/GuardedHeap.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

constexpr std::uint32_t kGuardMagic = 0x47554152;  // "GUAR"

// Sits at the start of the reservation; the block ends where the guard page
// begins. A block of n bytes then starts at an address that is a multiple of
// every power of two dividing n, so objects keep their natural alignment.
struct CGuardHeader {
    std::uint32_t magic;
    void* block;
    std::size_t usablePages;  // pages before the guard page
};

thread_local int t_guardDepth = 0;
std::atomic<std::size_t> g_guardedBlocks{0};

// Freed reservations are kept by size and reused as they are (the guard page
// stays where it was), which spares the system calls of a fresh reservation
// for the many small blocks of a mutation loop.
constexpr std::size_t kCachedPageClasses = 32;
constexpr std::size_t kCachedPerClass = 64;
SRWLOCK g_cacheLock = SRWLOCK_INIT;
void* g_cache[kCachedPageClasses + 1][kCachedPerClass];
std::size_t g_cacheCount[kCachedPageClasses + 1];

std::size_t PageSize() {
    static const std::size_t size = [] {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        return static_cast<std::size_t>(info.dwPageSize);
    }();
    return size;
}

unsigned char* TakeCachedReservation(std::size_t usablePages) {
    if (usablePages > kCachedPageClasses) return nullptr;
    ::AcquireSRWLockExclusive(&g_cacheLock);
    void* base = g_cacheCount[usablePages] > 0 ? g_cache[usablePages][--g_cacheCount[usablePages]] : nullptr;
    ::ReleaseSRWLockExclusive(&g_cacheLock);
    return static_cast<unsigned char*>(base);
}

void ReleaseReservation(void* base, std::size_t usablePages) {
    if (usablePages <= kCachedPageClasses) {
        ::AcquireSRWLockExclusive(&g_cacheLock);
        const bool kept = g_cacheCount[usablePages] < kCachedPerClass;
        if (kept) g_cache[usablePages][g_cacheCount[usablePages]++] = base;
        ::ReleaseSRWLockExclusive(&g_cacheLock);
        if (kept) return;
    }
    ::VirtualFree(base, 0, MEM_RELEASE);
}

void* GuardedAllocate(std::size_t size) noexcept {
    const std::size_t page = PageSize();
    const std::size_t usablePages = (sizeof(CGuardHeader) + size + page - 1) / page;
    const std::size_t usable = usablePages * page;
    unsigned char* base = TakeCachedReservation(usablePages);
    if (base == nullptr) {
        base = static_cast<unsigned char*>(
            ::VirtualAlloc(nullptr, usable + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (base == nullptr) return nullptr;
        DWORD previous = 0;
        if (!::VirtualProtect(base + usable, page, PAGE_NOACCESS, &previous)) {
            ::VirtualFree(base, 0, MEM_RELEASE);
            return nullptr;
        }
    }
    unsigned char* block = base + usable - size;
    auto* header = reinterpret_cast<CGuardHeader*>(base);
    header->magic = kGuardMagic;
    header->block = block;
    header->usablePages = usablePages;
    g_guardedBlocks.fetch_add(1);
    return block;
}

// The reservation base of a guarded block, or null for any other pointer.
void* GuardedBase(void* pointer) noexcept {
    MEMORY_BASIC_INFORMATION info{};
    if (::VirtualQuery(pointer, &info, sizeof(info)) == 0 || info.AllocationBase == nullptr) return nullptr;
    MEMORY_BASIC_INFORMATION baseInfo{};
    if (::VirtualQuery(info.AllocationBase, &baseInfo, sizeof(baseInfo)) == 0) return nullptr;
    if (baseInfo.State != MEM_COMMIT || baseInfo.Protect != PAGE_READWRITE) return nullptr;
    const auto* header = static_cast<const CGuardHeader*>(info.AllocationBase);
    if (header->magic != kGuardMagic || header->block != pointer) return nullptr;
    return info.AllocationBase;
}

void* PlainAllocate(std::size_t size) {
    for (;;) {
        if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

LONG WINAPI EndOnFault(EXCEPTION_POINTERS* pointers) noexcept {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    const bool access = record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2;
    std::fprintf(stderr, "fault 0x%08lx at %p%s%p\n", static_cast<unsigned long>(record.ExceptionCode),
                 record.ExceptionAddress,
                 access ? (record.ExceptionInformation[0] == 0 ? ", reading " : ", writing ") : "",
                 access ? reinterpret_cast<void*>(record.ExceptionInformation[1]) : nullptr);
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), kFaultExitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Installed before main: every test program with the guarded heap ends on a
// fault instead of starting the system's debugger.
const LPTOP_LEVEL_EXCEPTION_FILTER g_previousFilter = ::SetUnhandledExceptionFilter(&EndOnFault);

}  // namespace

CGuardedHeapScope::CGuardedHeapScope() noexcept { ++t_guardDepth; }
CGuardedHeapScope::~CGuardedHeapScope() { --t_guardDepth; }

std::size_t GuardedBlockCount() noexcept { return g_guardedBlocks.load(); }

bool IsUnreadable(const void* address) noexcept {
    MEMORY_BASIC_INFORMATION info{};
    if (::VirtualQuery(address, &info, sizeof(info)) == 0) return true;
    return info.State != MEM_COMMIT || (info.Protect & (PAGE_NOACCESS | PAGE_GUARD)) != 0;
}

void* operator new(std::size_t size) {
    if (t_guardDepth > 0) {
        if (void* block = GuardedAllocate(size)) return block;
    }
    return PlainAllocate(size);
}

void operator delete(void* pointer) noexcept {
    if (pointer == nullptr) return;
    if (void* base = GuardedBase(pointer)) {
        auto* header = static_cast<CGuardHeader*>(base);
        header->block = nullptr;  // a second delete of the pointer is no longer taken for ours
        ReleaseReservation(base, header->usablePages);
        return;
    }
    std::free(pointer);
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* pointer) noexcept { ::operator delete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { ::operator delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { ::operator delete(pointer); }
