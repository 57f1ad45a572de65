// The version resources that the shipped binaries carry: every field the
// shell's Details tab and the download warnings show, made from
// resources/ProductInfo.h, so that a new version is one edit there. The same
// test reads the built package and the signed release's (TAVRIN_PACKAGE_DIR).
#include "resources/ProductInfo.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/TestText.h"
#include "tests/support/VersionResource.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::Narrow;

struct CShippedBinary {
    const wchar_t* relativePath;      // in the package folder
    const wchar_t* originalFilename;  // what the file calls itself
    DWORD fileType;                   // VFT_APP or VFT_DLL
};

constexpr CShippedBinary kShippedBinaries[] = {
    {L"Install.exe", L"Install.exe", VFT_APP},
    {L"XCGUI.dll", L"XCGUI.dll", VFT_DLL},
    {L"Ventaro\\UnInstall.exe", L"UnInstall.exe", VFT_APP},
    {L"Ventaro\\XCGUI.dll", L"XCGUI.dll", VFT_DLL},
};

// Fields that must be there and hold these texts; FileDescription is checked
// apart (each binary has its own).
struct CFixedText {
    const wchar_t* name;
    const wchar_t* value;
};

constexpr CFixedText kFixedTexts[] = {
    {L"CompanyName", L"" TAVRIN_PUBLISHER},
    {L"ProductName", L"" TAVRIN_PRODUCT_NAME},
    {L"ProductVersion", L"" TAVRIN_VERSION_TEXT},
    {L"FileVersion", L"" TAVRIN_VERSION_TEXT},
    {L"LegalCopyright", L"" TAVRIN_LEGAL_COPYRIGHT},
};

}  // namespace

TEST(PackageVersionTest, VersionTextIsMadeOfTheFourNumbers) {
    wchar_t expected[64] = {};
    std::swprintf(expected, 64, L"%d.%d.%d.%d", TAVRIN_VERSION_MAJOR, TAVRIN_VERSION_MINOR, TAVRIN_VERSION_PATCH,
                  TAVRIN_VERSION_BUILD);
    EXPECT_STREQ(L"" TAVRIN_VERSION_TEXT, expected);
}

TEST(PackageVersionTest, EveryShippedBinaryCarriesTheFullVersionResource) {
    const std::wstring package = testsupport::PackageFolder();
    ASSERT_FALSE(package.empty()) << "TAVRIN_PACKAGE_DIR is not set";
    const DWORD mostSignificant = MAKELONG(TAVRIN_VERSION_MINOR, TAVRIN_VERSION_MAJOR);
    const DWORD leastSignificant = MAKELONG(TAVRIN_VERSION_BUILD, TAVRIN_VERSION_PATCH);
    std::vector<std::wstring> programDescriptions;  // Install.exe's and UnInstall.exe's: they differ
    for (const CShippedBinary& binary : kShippedBinaries) {
        SCOPED_TRACE(Narrow(binary.relativePath));
        const std::wstring file = package + L"\\" + binary.relativePath;
        const testsupport::CVersionResource version = testsupport::ReadVersionResource(file);
        ASSERT_TRUE(version.loaded);
        EXPECT_EQ(version.fixed.dwFileVersionMS, mostSignificant);
        EXPECT_EQ(version.fixed.dwFileVersionLS, leastSignificant);
        EXPECT_EQ(version.fixed.dwProductVersionMS, mostSignificant);
        EXPECT_EQ(version.fixed.dwProductVersionLS, leastSignificant);
        EXPECT_EQ(version.fixed.dwFileType, binary.fileType);
        for (const CFixedText& text : kFixedTexts)
            EXPECT_EQ(testsupport::VersionResourceText(file, text.name), text.value) << Narrow(text.name);
        EXPECT_EQ(testsupport::VersionResourceText(file, L"OriginalFilename"), binary.originalFilename);
        const std::wstring description = testsupport::VersionResourceText(file, L"FileDescription");
        EXPECT_NE(description.find(L"" TAVRIN_PRODUCT_NAME), std::wstring::npos) << Narrow(description);
        if (binary.fileType == VFT_APP) programDescriptions.push_back(description);
    }
    ASSERT_EQ(programDescriptions.size(), 2u);
    EXPECT_NE(programDescriptions[0], programDescriptions[1]);
}
