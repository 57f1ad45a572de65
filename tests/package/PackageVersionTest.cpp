// The version that the shipped programs carry in their version resources is
// the one of resources/ProductInfo.h, as numbers and as text, so that a new
// version is one edit there.
#include "resources/ProductInfo.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/VersionResource.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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
        const std::wstring file = package + L"\\" + program;
        const testsupport::CVersionResource version = testsupport::ReadVersionResource(file);
        ASSERT_TRUE(version.loaded);
        EXPECT_EQ(version.fixed.dwFileVersionMS, mostSignificant);
        EXPECT_EQ(version.fixed.dwFileVersionLS, leastSignificant);
        EXPECT_EQ(version.fixed.dwProductVersionMS, mostSignificant);
        EXPECT_EQ(version.fixed.dwProductVersionLS, leastSignificant);
        EXPECT_EQ(testsupport::VersionResourceText(file, L"FileVersion"), L"" TAVRIN_VERSION_TEXT);
        EXPECT_EQ(testsupport::VersionResourceText(file, L"ProductVersion"), L"" TAVRIN_VERSION_TEXT);
    }
}
