// Version resources of program files; see VersionResource.h.
#include "tests/support/VersionResource.h"

#include <cstdio>
#include <vector>

namespace testsupport {

namespace {

std::vector<BYTE> VersionData(const std::wstring& program) {
    DWORD ignored = 0;
    // A size of 0 means the file has no version resource or could not be read.
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) return {};
    std::vector<BYTE> data(size);
    if (!::GetFileVersionInfoW(program.c_str(), 0, size, data.data())) return {};
    return data;
}

}  // namespace

CVersionResource ReadVersionResource(const std::wstring& program) {
    CVersionResource result;
    const std::vector<BYTE> data = VersionData(program);
    if (data.empty()) return result;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root query "\" gives the fixed block; the length check rejects a block that is too short
    // to copy.
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof(*fixed))
        return result;
    result.fixed = *fixed;
    result.loaded = true;
    return result;
}

std::wstring VersionResourceText(const std::wstring& program, const wchar_t* name) {
    const std::vector<BYTE> data = VersionData(program);
    if (data.empty()) return std::wstring();
    struct CTranslation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT length = 0;
    // The Translation entry holds language and code page pairs, and only the first pair is used.
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                          &length) ||
        length < sizeof(CTranslation))
        return std::wstring();
    wchar_t query[96] = {};
    // Each half is four hex digits; for example, language 0x0409 and code page 0x04b0 with
    // "FileVersion" give "\StringFileInfo\040904b0\FileVersion".
    std::swprintf(query, 96, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage, name);
    wchar_t* value = nullptr;
    if (!::VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &length) || value == nullptr)
        return std::wstring();
    // `value` points into `data`, which is freed on return, so the text is copied out here.
    return std::wstring(value);
}

}  // namespace testsupport
