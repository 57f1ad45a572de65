// The version that the shipped programs carry in their version resources is
// the one of resources/ProductInfo.h, as numbers and as text, so that a new
// version is one edit there.
#include "resources/ProductInfo.h"
#include "tests/support/PackageFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct CVersionResource {
    bool loaded = false;
    VS_FIXEDFILEINFO fixed{};
    std::wstring fileVersion;
    std::wstring productVersion;
};

std::wstring QueryString(const std::vector<BYTE>& data, const wchar_t* name) {
    struct CTranslation {
        WORD language;
        WORD codePage;
    }* translation = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                          &length) ||
        length < sizeof(CTranslation))
        return {};
    wchar_t query[96] = {};
    std::swprintf(query, 96, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage, name);
    wchar_t* value = nullptr;
    if (!::VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &length) || value == nullptr) return {};
    return value;
}

CVersionResource ReadVersionResource(const std::wstring& program) {
    CVersionResource result;
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
    if (size == 0) return result;
    std::vector<BYTE> data(size);
    if (!::GetFileVersionInfoW(program.c_str(), 0, size, data.data())) return result;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof(*fixed))
        return result;
    result.fixed = *fixed;
    result.fileVersion = QueryString(data, L"FileVersion");
    result.productVersion = QueryString(data, L"ProductVersion");
    result.loaded = true;
    return result;
}

TEST(PackageVersionTest, VersionTextIsMadeOfTheFourNumbers) {
    wchar_t expected[64] = {};
    std::swprintf(expected, 64, L"%d.%d.%d.%d", TAVRIN_VERSION_MAJOR, TAVRIN_VERSION_MINOR, TAVRIN_VERSION_PATCH,
                  TAVRIN_VERSION_BUILD);
    EXPECT_STREQ(L"" TAVRIN_VERSION_TEXT, expected);
}

TEST(PackageVersionTest, ShippedProgramsCarryTheProductVersion) {
    const std::wstring package = testsupport::PackageFolder();
    ASSERT_FALSE(package.empty()) << "TAVRIN_PACKAGE_DIR is not set";
    const DWORD mostSignificant = MAKELONG(TAVRIN_VERSION_MINOR, TAVRIN_VERSION_MAJOR);
    const DWORD leastSignificant = MAKELONG(TAVRIN_VERSION_BUILD, TAVRIN_VERSION_PATCH);
    for (const wchar_t* program : {L"Install.exe", L"Ventaro\\UnInstall.exe"}) {
        SCOPED_TRACE(testing::Message() << "program " << std::string(program, program + wcslen(program)));
        const CVersionResource version = ReadVersionResource(package + L"\\" + program);
        ASSERT_TRUE(version.loaded);
        EXPECT_EQ(version.fixed.dwFileVersionMS, mostSignificant);
        EXPECT_EQ(version.fixed.dwFileVersionLS, leastSignificant);
        EXPECT_EQ(version.fixed.dwProductVersionMS, mostSignificant);
        EXPECT_EQ(version.fixed.dwProductVersionLS, leastSignificant);
        EXPECT_EQ(version.fileVersion, L"" TAVRIN_VERSION_TEXT);
        EXPECT_EQ(version.productVersion, L"" TAVRIN_VERSION_TEXT);
    }
}

}  // namespace
