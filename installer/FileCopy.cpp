// One file's copy into a new name; see FileCopy.h.
#include "installer/FileCopy.h"

#include "system/UniqueHandle.h"

#include <algorithm>
#include <exception>

namespace {

// Measured under Wine 8 on the bench trees: a 64 KB buffer copied both the
// 20,000 small files and the 316 MB tree as fast as or faster than 1 MB
// (which was slower on the large tree), and than CopyFileW.
constexpr size_t kCopyBufferBytes = 64 * 1024;

// The attributes a new file can be given; the rest (folder, compression,
// links) describe the source's storage, not the file.
constexpr DWORD kPassedAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

bool CopyBytes(HANDLE from, HANDLE to, std::vector<char>& buffer) {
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
    }
    return true;
}

}  // namespace

bool CopyToNewFile(const std::wstring& source, const std::wstring& target, DWORD attributes, const FILETIME& lastWrite,
                   std::vector<char>& buffer) noexcept {
    try {
        if (buffer.size() < kCopyBufferBytes) buffer.resize(kCopyBufferBytes);
    } catch (const std::exception&) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    CUniqueFileHandle from(::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!from) return false;
    DWORD newAttributes = attributes & kPassedAttributes;
    if (newAttributes == 0) newAttributes = FILE_ATTRIBUTE_NORMAL;
    // CREATE_NEW: a file already there is never opened, let alone truncated.
    CUniqueFileHandle to(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       newAttributes, nullptr));
    if (!to) return false;
    if (CopyBytes(from.get(), to.get(), buffer) && ::SetFileTime(to.get(), nullptr, nullptr, &lastWrite)) {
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
