// Faults on disk at removal: read-only, hidden and system files in the
// product folder (also below a folder marked read-only), and a file that
// another running program holds open. Everything that can go goes, the held
// file stays for the clean-up batch, and the failure is named with its call
// and error code.
#include "tests/support/Automation.h"
#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"
#include "system/DeleteTree.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace testsupport;

namespace {

constexpr DWORD kReadyTimeoutMs = 10000;

}  // namespace

TEST(RemovalFaults, ReadOnlyFilesGoAndAFileHeldByARunningProgramStays) {
    CScratchFolder scratch(L"removal-faults");
    const std::wstring product = scratch.Path() + L"\\Ventaro";
    ASSERT_TRUE(WriteFileBytes(product + L"\\TavrinIP.exe", "program", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteFileBytes(product + L"\\config.ini", "settings",
                               FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(WriteFileBytes(product + L"\\data\\servers.dat", "servers", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteFileBytes(product + L"\\logs\\today.log", "held by the running product"));
    ASSERT_TRUE(::SetFileAttributesW((product + L"\\data").c_str(), FILE_ATTRIBUTE_READONLY));

    // Another program holds the log open, without sharing.
    const std::wstring held = product + L"\\logs\\today.log";
    const std::wstring ready = scratch.Path() + L"\\holder-ready";
    automation::CStartedProgram holder;
    const bool started = automation::StartFileHolder(holder, held, ready);
    ASSERT_TRUE(started) << "CreateProcessW failed: " << ::GetLastError();
    ASSERT_TRUE(automation::WaitFor([&] { return Exists(ready); }, kReadyTimeoutMs)) << "the holder did not start";

    ::testing::internal::CaptureStdout();
    const bool gone = DeleteTree(product);
    std::fflush(stdout);
    const std::string output = ::testing::internal::GetCapturedStdout();

    EXPECT_FALSE(gone) << "the folder cannot go while a file in it is held";
    EXPECT_EQ(ListTree(product), (std::vector<std::wstring>{L"logs", L"logs\\today.log"}));
    EXPECT_NE(output.find("today.log: error 32"), std::string::npos) << output;

    // Once the holder has ended, what is left can go as well.
    holder.Terminate();
    EXPECT_TRUE(DeleteTree(product));
    EXPECT_FALSE(Exists(product));
}
