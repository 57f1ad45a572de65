// The signed release installs as the unsigned build does: the real Install.exe
// of the signed package (TAVRIN_PACKAGE_DIR, the "signed_release" fixture) is
// driven through its window, and the product folder then holds the package's
// signed binaries, byte for byte. Whatever the installer checks of its
// payload before it copies runs here against signed files.
#include "tests/support/InstallE2ETestSupport.h"

#include <cstdint>
#include <cstring>
#include <string>

using namespace automation;
using namespace installe2e;

namespace {

// Size of the Authenticode signature that a PE file carries (its certificate
// table); 0 when it carries none or is no PE file.
std::uint32_t SignatureSize(const std::string& file) {
    auto read32 = [&](size_t at) {
        std::uint32_t value = 0;
        if (at + sizeof(value) <= file.size()) std::memcpy(&value, file.data() + at, sizeof(value));
        return value;
    };
    const std::uint32_t header = read32(0x3C);
    if (header == 0 || header + 24 + 96 + 8 * 5 > file.size() || file.compare(header, 4, std::string("PE\0\0", 4)))
        return 0;
    // PE32 optional header: the data directories begin at 96; entry 4 is the certificate table.
    return read32(header + 24 + 96 + 8 * 4 + 4);
}

}  // namespace

TEST_F(InstallE2ETest, TheSignedPackageInstallsItsSignedBinaries) {
    const std::wstring package = MakePackage(L"signed package");
    for (const wchar_t* binary : {L"Install.exe", L"XCGUI.dll", L"Ventaro\\UnInstall.exe", L"Ventaro\\XCGUI.dll"})
        ASSERT_GT(SignatureSize(testsupport::ReadFileBytes(package + L"\\" + binary)), 0u)
            << Narrow(binary) << " of TAVRIN_PACKAGE_DIR is not signed";
    CExpectedInstall install;
    install.sourceFolder = package + L"\\Ventaro";
    install.installPath = ScratchPath(L"signed install");
    install.productFolder = install.installPath + L"\\Ventaro\\";
    ForgetLater(install.installPath);

    StartInstaller(package);
    OpenCustomPage();
    InstallIntoAndWatch(install);
    EXPECT_TRUE(IsVisible(Element(L"ID_BtnTryRightnow"))) << "the install did not complete";
    // Every file of the package, the signed ones included, is in place unchanged.
    ExpectTreeInstalled(install, true);
    ExpectRegistered(install);
    for (const wchar_t* binary : {L"UnInstall.exe", L"XCGUI.dll"})
        EXPECT_GT(SignatureSize(testsupport::ReadFileBytes(install.productFolder + binary)), 0u) << Narrow(binary);

    ASSERT_TRUE(::PostMessageW(m_window, WM_CLOSE, 0, 0));
    DWORD exitCode = 1;
    ASSERT_TRUE(m_installer.WaitForExit(20000, &exitCode)) << "the installer did not close";
    EXPECT_EQ(exitCode, 0u);
}
