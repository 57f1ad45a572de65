// An update killed from outside while it runs, then the next start of the
// installer: before its wizard shows it puts the machine back, and the old
// product is there byte for byte (or, killed after the commit, the complete
// new one), with nothing of the transaction left.
#include "system/ProductLayout.h"
#include "system/ProductFacts.h"
#include "system/SetupJournal.h"
#include "system/UniqueHandle.h"
#include "tests/support/Automation.h"
#include "tests/support/InstallE2ETestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace {

using namespace installe2e;
using namespace automation;

constexpr int kBulkFiles = 400;
constexpr DWORD kExitTimeoutMs = 60000;

// Every file of the product folder with its bytes.
std::map<std::wstring, std::string> ProductFiles(const std::wstring& installPath) {
    std::map<std::wstring, std::string> files;
    const std::wstring product = installPath + L"\\Ventaro";
    for (const std::wstring& file : testsupport::ListFiles(product))
        files[file] = testsupport::ReadFileBytes(product + L"\\" + file);
    return files;
}

bool TransactionUnderWay(const std::wstring& installPath) {
    WIN32_FIND_DATAW entry{};
    CUniqueFindHandle find(::FindFirstFileW((installPath + L"\\.Ventaro.setup-*").c_str(), &entry));
    return find.valid();
}

class InstallRecovery : public InstallE2ETest {
protected:
    void WriteTree(const std::wstring& ventaro, const std::string& tag) {
        for (int i = 0; i < kBulkFiles; ++i)
            ASSERT_TRUE(testsupport::WriteFileBytes(ventaro + L"\\bulk\\f" + std::to_wstring(i) + L".dat",
                                                    tag + std::string(4096, static_cast<char>('a' + i % 26))));
        ASSERT_TRUE(testsupport::WriteFileBytes(ventaro + L"\\readme.txt", "readme " + tag));
    }

    // The wizard's install into `installPath`, to its start button; the
    // window is then closed without starting the product.
    void InstallThroughTheWizard(const std::wstring& package, const std::wstring& installPath) {
        StartInstaller(package);
        OpenCustomPage();
        InstallInto(installPath);
        ASSERT_TRUE(WaitFor([&] { return IsVisible(Element(L"ID_BtnTryRightnow")); }, kInstallTimeoutMs));
        CloseTheWizard();
    }

    void CloseTheWizard() {
        ASSERT_TRUE(::PostMessageW(m_window, WM_CLOSE, 0, 0));
        DWORD exitCode = 1;
        ASSERT_TRUE(m_installer.WaitForExit(kExitTimeoutMs, &exitCode)) << "the installer did not end";
    }
};

TEST_F(InstallRecovery, AnUpdateKilledFromOutsideIsUndoneByTheNextStart) {
    const std::wstring package = MakePackage(L"package");
    const std::wstring installPath = ScratchPath(L"killed update");
    ForgetLater(installPath);
    WriteTree(package + L"\\Ventaro", "old");
    InstallThroughTheWizard(package, installPath);
    const std::map<std::wstring, std::string> oldProduct = ProductFiles(installPath);
    const std::wstring oldEntry = testsupport::RegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"UninstallString");
    ASSERT_FALSE(oldProduct.empty());

    WriteTree(package + L"\\Ventaro", "new");
    std::mt19937 random(20261213);
    std::uniform_int_distribution<DWORD> extraDelayMs(0, 400);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        StartInstaller(package);
        OpenCustomPage();
        InstallInto(installPath);
        // Killed once the transaction is under way, a seeded moment later.
        ASSERT_TRUE(WaitFor([&] { return TransactionUnderWay(installPath); }, kInstallTimeoutMs, 2));
        ::Sleep(extraDelayMs(random));
        m_installer.Terminate();
        ASSERT_TRUE(m_installer.WaitForAllEnded(kExitTimeoutMs)) << "the killed installer did not end";
        ASSERT_TRUE(HasInterruptedSetup() || !TransactionUnderWay(installPath));

        // The next start repairs before its window shows.
        StartInstaller(package);
        EXPECT_FALSE(HasInterruptedSetup());
        EXPECT_FALSE(TransactionUnderWay(installPath)) << "the transaction folder is left";
        const std::map<std::wstring, std::string> now = ProductFiles(installPath);
        const bool old = now == oldProduct;
        const bool complete = now.at(L"readme.txt") == "readme new" &&
                              now.at(L"bulk\\f0.dat").rfind("new", 0) == 0 && now.size() == oldProduct.size();
        EXPECT_TRUE(old || complete) << "a mix of the old and the new product";
        if (old) EXPECT_EQ(testsupport::RegString(HKEY_LOCAL_MACHINE, kUninstallKeyPath, L"UninstallString"), oldEntry);
        CloseTheWizard();
        if (complete) break;  // nothing old is left to come back
    }
}

}  // namespace
