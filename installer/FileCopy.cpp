// One file's copy into a new name; see FileCopy.h.
#include "installer/FileCopy.h"

#include "system/UniqueHandle.h"

#include <algorithm>
#include <exception>

namespace {

// Large enough that a big file takes few calls, small enough to stay cheap
// for the many small files of a product tree (the buffer is reused).
constexpr size_t kCopyBufferBytes = 1 << 20;

// The attributes a new file can be given; the rest (folder, compression,
// links) describe the source's storage, not the file.
constexpr DWORD kPassedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

bool CopyBytes(HANDLE from, HANDLE to, std::uint64_t size, std::vector<char>& buffer) {
    if (size > 0) {
        // The whole size first: a drive without room for the file refuses it
        // here, before any byte is written.
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        if (!::SetFilePointerEx(to, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(to)) return false;
        end.QuadPart = 0;
        if (!::SetFilePointerEx(to, end, nullptr, FILE_BEGIN)) return false;
    }
    std::uint64_t copied = 0;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return false;
        if (got == 0) break;
        DWORD put = 0;
        if (!::WriteFile(to, buffer.data(), got, &put, nullptr)) return false;
        if (put != got) {
            ::SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        copied += got;
    }
    if (copied != size) {
        // The source changed size while it was copied: the pre-sized end
        // would hold zeros (grown) or the count is short (shrunk). Make the
        // target exactly what was read.
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(copied);
        if (!::SetFilePointerEx(to, end, nullptr, FILE_BEGIN) || !::SetEndOfFile(to)) return false;
    }
    return true;
}

}  // namespace

bool CopyToNewFile(const std::wstring& source, const std::wstring& target, std::uint64_t size, DWORD attributes,
                   const FILETIME& lastWrite, std::vector<char>& buffer) noexcept {
    try {
        if (buffer.size() < kCopyBufferBytes) buffer.resize(kCopyBufferBytes);
    } catch (const std::exception&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    CUniqueFileHandle from(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!from) return false;
    DWORD newAttributes = attributes & kPassedAttributes;
    if (newAttributes == 0) newAttributes = FILE_ATTRIBUTE_NORMAL;
    // CREATE_NEW: a file already there is never opened, let alone truncated.
    CUniqueFileHandle to(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       newAttributes | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!to) return false;
    if (CopyBytes(from.get(), to.get(), size, buffer) && ::SetFileTime(to.get(), nullptr, nullptr, &lastWrite)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    to.reset();
    // Ours and incomplete: it goes. The read-only attribute came from us.
    ::SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(target.c_str());
    ::SetLastError(error);
    return false;
}
