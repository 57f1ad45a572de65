// The ways the platform offers to copy a tree, each timed on its own, to
// choose the installer's copy from measurements rather than guesses:
//   bench_copyoptions WAY SOURCE TARGET
// WAY is one of
//   copyfile      CopyFileW per file (fail-if-exists), as CopyTree did
//   loop64k       own CreateFileW/ReadFile/WriteFile loop, 64 KB buffer
//   loop1m        the same with a 1 MB buffer and FILE_FLAG_SEQUENTIAL_SCAN
//   presize       loop1m with the target sized first (SetEndOfFile)
//   loop1m-2      loop1m with two copy threads taking files in turn
//   writeonly     the floor: per file only CreateFileW and WriteFile of as
//                 many bytes from memory, no source read
// Folders are made by one thread first in every way. Prints
//   copyoptions way=W seconds=S files=N bytes=B
// to standard error.
#include "system/UniqueHandle.h"
#include "tests/bench/BenchClock.h"

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CFileJob {
    std::wstring source;
    std::wstring target;
    std::uint64_t size;
    DWORD attributes;
};

bool Walk(const std::wstring& source, const std::wstring& target, std::vector<CFileJob>& files) {
    if (!::CreateDirectoryW(target.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
    WIN32_FIND_DATAW entry{};
    CUniqueFindHandle find(::FindFirstFileW((source + L"\\*").c_str(), &entry));
    if (!find) return false;
    do {
        if (entry.cFileName[0] == L'.') continue;
        const std::wstring from = source + L"\\" + entry.cFileName;
        const std::wstring to = target + L"\\" + entry.cFileName;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!Walk(from, to, files)) return false;
        } else {
            files.push_back({from, to, (std::uint64_t(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow,
                             entry.dwFileAttributes});
        }
    } while (::FindNextFileW(find.get(), &entry));
    return true;
}

bool LoopCopy(const CFileJob& job, std::vector<char>& buffer, DWORD sourceFlags, bool presize) {
    CUniqueFileHandle in(::CreateFileW(job.source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       sourceFlags, nullptr));
    if (!in) return false;
    CUniqueFileHandle out(::CreateFileW(job.target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        job.attributes & ~FILE_ATTRIBUTE_READONLY, nullptr));
    if (!out) return false;
    if (presize && job.size > 0) {
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(job.size);
        if (!::SetFilePointerEx(out.get(), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(out.get())) return false;
        end.QuadPart = 0;
        ::SetFilePointerEx(out.get(), end, nullptr, FILE_BEGIN);
    }
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
        if (got == 0) break;
        DWORD put = 0;
        if (!::WriteFile(out.get(), buffer.data(), got, &put, nullptr) || put != got) return false;
    }
    return true;
}

bool WriteOnly(const CFileJob& job, const std::vector<char>& buffer) {
    CUniqueFileHandle out(::CreateFileW(job.target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out) return false;
    std::uint64_t left = job.size;
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(left < buffer.size() ? left : buffer.size());
        DWORD put = 0;
        if (!::WriteFile(out.get(), buffer.data(), chunk, &put, nullptr) || put != chunk) return false;
        left -= chunk;
    }
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_copyoptions WAY SOURCE TARGET\n");
        return 2;
    }
    const std::wstring way = argv[1];
    const CBenchClock clock;
    std::vector<CFileJob> files;
    if (!Walk(argv[2], argv[3], files)) {
        std::fprintf(stderr, "copyoptions: walk failed: error %lu\n", ::GetLastError());
        return 1;
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    auto worker = [&](size_t bufferBytes, DWORD flags, bool presize) {
        std::vector<char> buffer(bufferBytes);
        for (size_t i = next++; i < files.size(); i = next++) {
            bool ok = false;
            if (way == L"copyfile")
                ok = ::CopyFileW(files[i].source.c_str(), files[i].target.c_str(), TRUE) != FALSE;
            else if (way == L"writeonly")
                ok = WriteOnly(files[i], buffer);
            else
                ok = LoopCopy(files[i], buffer, flags, presize);
            if (!ok) failed = true;
        }
    };
    if (way == L"copyfile" || way == L"writeonly") {
        worker(1 << 20, 0, false);
    } else if (way == L"loop64k") {
        worker(64 << 10, FILE_ATTRIBUTE_NORMAL, false);
    } else if (way == L"loop1m") {
        worker(1 << 20, FILE_FLAG_SEQUENTIAL_SCAN, false);
    } else if (way == L"presize") {
        worker(1 << 20, FILE_FLAG_SEQUENTIAL_SCAN, true);
    } else if (way == L"loop1m-2") {
        std::thread second(worker, 1 << 20, FILE_FLAG_SEQUENTIAL_SCAN, false);
        worker(1 << 20, FILE_FLAG_SEQUENTIAL_SCAN, false);
        second.join();
    } else {
        std::fprintf(stderr, "copyoptions: unknown way\n");
        return 2;
    }
    std::uint64_t bytes = 0;
    for (const CFileJob& file : files) bytes += file.size;
    std::fprintf(stderr, "copyoptions way=%ls seconds=%.6f files=%zu bytes=%llu ok=%d\n", way.c_str(), clock.Seconds(),
                 files.size(), static_cast<unsigned long long>(bytes), failed ? 0 : 1);
    return failed ? 1 : 0;
}
