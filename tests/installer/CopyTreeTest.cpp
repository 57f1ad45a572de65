// The copy of the product tree: what is copied, what is kept, and how a
// failure is reported.
#include "system/DiagnosticLog.h"
#include "installer/CopyTree.h"

#include "system/UniqueHandle.h"
#include "tests/installer/InstallTestSupport.h"
#include "tests/support/Polling.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ShortcutFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

using namespace installtest;
using namespace testsupport;

class CopyTreeTest : public ::testing::Test {
protected:
    CopyTreeTest() : m_scratch(L"CopyTree") {}
    std::wstring Source() const { return m_scratch.Path() + L"\\package\\Ventaro"; }
    std::wstring Target() const { return m_scratch.Path() + L"\\install\\Ventaro"; }

    CScratchFolder m_scratch;
};

TEST_F(CopyTreeTest, MirrorsTheTreeAndSkipsDotNames) {
    MakeProductTree(Source(), "one");
    const CCopyResult result = CopyTree(Source(), Target());
    ASSERT_TRUE(result.ok) << result.failedApi << L" " << result.failedPath;
    EXPECT_EQ(ListFiles(Target()), InstalledProductFiles());
    EXPECT_FALSE(Exists(Target() + L"\\.cache"));
    EXPECT_FALSE(Exists(Target() + L"\\.hidden"));
    EXPECT_FALSE(Exists(Target() + L"\\data\\.config"));
    for (const std::wstring& file : InstalledProductFiles())
        EXPECT_EQ(ReadFileBytes(Target() + L"\\" + file), ReadFileBytes(Source() + L"\\" + file)) << file;
    EXPECT_EQ(result.filesCopied, InstalledProductFiles().size());
    EXPECT_EQ(result.filesKept, 0u);
    std::uint64_t bytes = 0;
    for (const std::wstring& file : InstalledProductFiles()) bytes += ReadFileBytes(Source() + L"\\" + file).size();
    EXPECT_EQ(result.bytes, bytes);
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_SUCCESS));
}

TEST_F(CopyTreeTest, ReinstallKeepsOemFilesAndReplacesEverythingElse) {
    MakeProductTree(Source(), "one");
    ASSERT_TRUE(CopyTree(Source(), Target()).ok);
    // The customer's settings and a file the product made itself.
    ASSERT_TRUE(WriteFileBytes(Target() + L"\\nordecka.ini", "customer nordecka"));
    ASSERT_TRUE(WriteFileBytes(Target() + L"\\oem_file_name.ini", "customer oem"));
    ASSERT_TRUE(WriteFileBytes(Target() + L"\\user.dat", "made by the product"));

    MakeProductTree(Source(), "two");
    const CCopyResult result = CopyTree(Source(), Target());
    ASSERT_TRUE(result.ok) << result.failedPath;
    EXPECT_EQ(ReadFileBytes(Target() + L"\\nordecka.ini"), "customer nordecka");
    EXPECT_EQ(ReadFileBytes(Target() + L"\\oem_file_name.ini"), "customer oem");
    EXPECT_EQ(ReadFileBytes(Target() + L"\\TavrinIP.exe"), "product program two");
    EXPECT_EQ(ReadFileBytes(Target() + L"\\data\\lang\\zh-CN.txt"), "lang two");
    EXPECT_EQ(ReadFileBytes(Target() + L"\\Install\\TavrinIP\\UnInstall.xml"), "<layout tag=\"two\"/>");
    EXPECT_EQ(ReadFileBytes(Target() + L"\\user.dat"), "made by the product");
    EXPECT_EQ(result.filesKept, 2u);
    EXPECT_EQ(result.filesCopied, InstalledProductFiles().size() - 2);
}

TEST_F(CopyTreeTest, OemFileMissingAtTheTargetIsCopied) {
    MakeProductTree(Source(), "one");
    ASSERT_TRUE(CopyTree(Source(), Target()).ok);
    ASSERT_TRUE(::DeleteFileW((Target() + L"\\oem_file_name.ini").c_str()));
    MakeProductTree(Source(), "two");
    ASSERT_TRUE(CopyTree(Source(), Target()).ok);
    EXPECT_EQ(ReadFileBytes(Target() + L"\\oem_file_name.ini"), "[file]\r\nname=two\r\n");
    EXPECT_EQ(ReadFileBytes(Target() + L"\\nordecka.ini"), "[oem]\r\nname=one\r\n");
}

TEST_F(CopyTreeTest, ReadOnlyInstalledFileIsReplaced) {
    MakeProductTree(Source(), "one");
    ASSERT_TRUE(CopyTree(Source(), Target()).ok);
    ASSERT_TRUE(::SetFileAttributesW((Target() + L"\\TavrinIP.exe").c_str(), FILE_ATTRIBUTE_READONLY));
    MakeProductTree(Source(), "two");
    const CCopyResult result = CopyTree(Source(), Target());
    ASSERT_TRUE(result.ok) << result.failedPath << L" " << result.reason;
    EXPECT_EQ(ReadFileBytes(Target() + L"\\TavrinIP.exe"), "product program two");
}

// The tree is mirrored relative to the source folder itself: a package that
// lies below another folder named Ventaro installs like any other.
TEST_F(CopyTreeTest, PackageBelowAFolderNamedVentaroInstallsNormally) {
    const std::wstring source = m_scratch.Path() + L"\\Ventaro\\setup\\Ventaro";
    MakeProductTree(source, "nested");
    const CCopyResult result = CopyTree(source, Target());
    ASSERT_TRUE(result.ok) << result.failedPath;
    EXPECT_EQ(ListFiles(Target()), InstalledProductFiles());
    EXPECT_FALSE(Exists(Target() + L"\\setup"));
    EXPECT_FALSE(Exists(Target() + L"\\Ventaro"));
}

TEST_F(CopyTreeTest, CreatesMissingParentFolders) {
    MakeProductTree(Source(), "one");
    const std::wstring deep = m_scratch.Path() + L"\\no\\such\\parents\\Ventaro";
    ASSERT_TRUE(CopyTree(Source(), deep).ok);
    EXPECT_EQ(ListFiles(deep), InstalledProductFiles());
}

TEST_F(CopyTreeTest, ChineseAndLongFolders) {
    const std::wstring source = m_scratch.Path() + L"\\安装包\\Ventaro";
    MakeProductTree(source, "cn");
    ASSERT_TRUE(WriteFileBytes(source + L"\\说明.txt", "readme"));
    const std::wstring chinese = m_scratch.Path() + L"\\安装测试\\Ventaro";
    const CCopyResult toChinese = CopyTree(source, chinese);
    ASSERT_TRUE(toChinese.ok) << toChinese.failedPath;
    EXPECT_EQ(ReadFileBytes(chinese + L"\\说明.txt"), "readme");
    EXPECT_EQ(ReadFileBytes(chinese + L"\\TavrinIP.exe"), "product program cn");

    const std::wstring longFolder = m_scratch.Path() + L"\\a folder name well beyond forty characters in length\\Ventaro";
    ASSERT_GT(longFolder.size(), 40u);
    ASSERT_TRUE(CopyTree(source, longFolder).ok);
    EXPECT_EQ(ReadFileBytes(longFolder + L"\\data\\lang\\zh-CN.txt"), "lang cn");
}

TEST_F(CopyTreeTest, MissingSourceIsReportedAndNothingIsCreated) {
    const CCopyResult result = CopyTree(Source(), Target());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, CopyFailure::SourceUnreadable);
    EXPECT_EQ(result.failedPath, Source());
    EXPECT_TRUE(result.error == ERROR_FILE_NOT_FOUND || result.error == ERROR_PATH_NOT_FOUND) << result.error;
    EXPECT_FALSE(result.reason.empty());
    EXPECT_FALSE(Exists(Target()));
    EXPECT_EQ(result.filesCopied, 0u);
}

TEST_F(CopyTreeTest, SourceThatIsAFileIsReported) {
    ASSERT_TRUE(WriteFileBytes(Source(), "not a folder"));
    const CCopyResult result = CopyTree(Source(), Target());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, CopyFailure::SourceUnreadable);
    EXPECT_EQ(result.failedPath, Source());
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_DIRECTORY));
}

// A file held open without share-write by another program (here: this test)
// cannot be replaced; the result names it and the system's reason.
TEST_F(CopyTreeTest, LockedFileIsReportedWithItsName) {
    MakeProductTree(Source(), "one");
    ASSERT_TRUE(CopyTree(Source(), Target()).ok);
    const std::wstring locked = Target() + L"\\data\\lang\\zh-CN.txt";
    CUniqueFileHandle holder(
        ::CreateFileW(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());

    MakeProductTree(Source(), "two");
    const CCopyResult result = CopyTree(Source(), Target());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, CopyFailure::FileNotReplaced);
    EXPECT_EQ(result.failedApi, L"CopyFileW");
    EXPECT_EQ(result.failedPath, locked);
    EXPECT_EQ(result.failedSource, Source() + L"\\data\\lang\\zh-CN.txt");
    EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(result.reason, SystemMessageText(ERROR_SHARING_VIOLATION));
    EXPECT_NE(result.reason, L"error 32");
    holder.reset();
    EXPECT_EQ(ReadFileBytes(locked), "lang one");
}

TEST_F(CopyTreeTest, FolderBlockedByAFileIsReported) {
    MakeProductTree(Source(), "one");
    ASSERT_TRUE(WriteFileBytes(Target() + L"\\data", "a file where a folder belongs"));
    const CCopyResult result = CopyTree(Source(), Target());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, CopyFailure::FolderNotMade);
    EXPECT_EQ(result.failedApi, L"CreateDirectoryW");
    EXPECT_EQ(result.failedPath, Target() + L"\\data");
    EXPECT_NE(result.error, static_cast<DWORD>(ERROR_SUCCESS));
}

// Installing into the package itself would copy the copy again and again.
TEST_F(CopyTreeTest, TargetInsideTheSourceIsRefused) {
    MakeProductTree(Source(), "one");
    for (const std::wstring& target : {Source(), Source() + L"\\", Source() + L"\\sub\\Ventaro"}) {
        const CCopyResult result = CopyTree(Source(), target);
        EXPECT_FALSE(result.ok) << target;
        EXPECT_EQ(result.failure, CopyFailure::TargetInsideSource) << target;
        EXPECT_EQ(result.failedApi, L"CopyTree") << target;
        EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_FALSE(Exists(Source() + L"\\sub"));
    // A setup started from a temp folder may name its package, or a folder
    // chosen under it, in 8.3 form: a target still to be made is inside all the same.
    wchar_t shortName[MAX_PATH] = {};
    const DWORD length = ::GetShortPathNameW(Source().c_str(), shortName, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
    const std::wstring shortSource = shortName;
    ASSERT_NE(shortSource, Source()) << "no short name to compare";
    const std::pair<std::wstring, std::wstring> namings[] = {
        {shortSource, Source() + L"\\sub\\Ventaro"},
        {Source(), shortSource + L"\\sub\\Ventaro"},
    };
    for (const auto& [source, target] : namings) {
        const CCopyResult result = CopyTree(source, target);
        EXPECT_FALSE(result.ok) << source << L" -> " << target;
        EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << source << L" -> " << target;
    }
    EXPECT_FALSE(Exists(Source() + L"\\sub"));
    // A sibling whose name merely starts like the source is fine.
    EXPECT_TRUE(CopyTree(Source(), Source() + L"2").ok);
}

TEST(SystemMessageText, GivesTheSystemTextOnOneLine) {
    const std::wstring text = SystemMessageText(ERROR_ACCESS_DENIED);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, L"error 5");
    EXPECT_EQ(text.find(L'\n'), std::wstring::npos);
    EXPECT_EQ(SystemMessageText(0x2000FFFF), L"error 536936447");
}

}  // namespace

namespace {

// A copy watched from another thread: counted before it starts, every file
// reported; a stop before the next file, undone, leaves the target as it was.
TEST_F(CopyTreeTest, AWatchedCopyCountsTheTreeFirstAndReportsEveryFile) {
    MakeProductTree(Source(), "one");
    CCopyControl control;
    const CCopyResult result = CopyTree(Source(), Target(), &control);
    ASSERT_TRUE(result.ok) << result.failedPath;
    EXPECT_TRUE(control.counted.load());
    EXPECT_EQ(control.totalFiles.load(), InstalledProductFiles().size());
    EXPECT_EQ(control.totalBytes.load(), result.bytes);
    EXPECT_EQ(control.doneFiles.load(), control.totalFiles.load());
    EXPECT_EQ(control.doneBytes.load(), control.totalBytes.load());
    // Everything was new: every file and folder is the copy's own.
    EXPECT_EQ(result.createdFiles.size(), InstalledProductFiles().size());
    ASSERT_FALSE(result.createdFolders.empty());
    EXPECT_EQ(result.createdFolders.front(), m_scratch.Path() + L"\\install");
}

struct CWatchedCopy {
    std::wstring source;
    std::wstring target;
    CCopyControl* control;
    CCopyResult result;
};

DWORD WINAPI RunWatchedCopy(LPVOID param) {
    auto* copy = static_cast<CWatchedCopy*>(param);
    copy->result = CopyTree(copy->source, copy->target, copy->control);
    return 0;
}

TEST_F(CopyTreeTest, AStopEndsTheCopyAndUndoTakesAwayOnlyWhatItMade) {
    MakeProductTree(Source(), "one");
    // An earlier install with a file of the user's, and a folder of the
    // package that the target lacks.
    ASSERT_TRUE(CopyTree(Source(), Target()).ok);
    ASSERT_TRUE(WriteFileBytes(Target() + L"\\user.dat", "the user's"));
    RemoveTree(Target() + L"\\data");
    const std::vector<std::wstring> before = ListFiles(Target());
    // A read-only new file (the copy passes the attribute on), and enough
    // new files that the copy is still running when it is held.
    ASSERT_TRUE(WriteFileBytes(Source() + L"\\data\\locked.bin", "ro"));
    ASSERT_TRUE(::SetFileAttributesW((Source() + L"\\data\\locked.bin").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MakeFolders(Source() + L"\\bulk"));
    for (int file = 0; file < 2000; ++file)
        ASSERT_TRUE(WriteFileBytes(Source() + L"\\bulk\\" + std::to_wstring(file) + L".dat", "bulk"));

    // Stopped before the first file, and in the middle of the copy. The copy
    // is held when the stop comes, so the stop lands where the test put it:
    // held before it starts, it waits before its first file; let go, it is
    // held again once `stopAfter` files are through, and at most the file
    // under way then still goes in.
    for (unsigned stopAfter : {0u, 20u}) {
        CCopyControl control;
        control.Hold();
        CWatchedCopy copy{Source(), Target(), &control, {}};
        CUniqueHandle thread(::CreateThread(nullptr, 0, &RunWatchedCopy, &copy, 0, nullptr));
        ASSERT_TRUE(thread.valid());
        if (stopAfter > 0) {
            control.Resume();
            const bool reached = WaitFor(
                [&] {
                    return control.doneFiles.load() >= stopAfter ||
                           ::WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
                },
                60000, 1);
            control.Hold();
            EXPECT_TRUE(reached) << "the copy neither reached " << stopAfter << " files nor ended";
        }
        const unsigned heldAt = control.doneFiles.load();
        control.RequestStop();
        ASSERT_EQ(::WaitForSingleObject(thread.get(), 60000), WAIT_OBJECT_0) << "the copy did not end after the stop";
        const CCopyResult& result = copy.result;
        ASSERT_TRUE(result.cancelled) << "the copy ran to its end before it was held, after " << stopAfter;
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.failure, CopyFailure::None) << "a stop is no failure of the copy";
        EXPECT_GE(control.doneFiles.load(), stopAfter);
        EXPECT_LE(control.doneFiles.load(), heldAt + 1) << "the copy went on while held";
        if (stopAfter == 0) {
            EXPECT_EQ(control.doneFiles.load(), 0u) << "held before its first file, none went in";
        }
        EXPECT_LT(control.doneFiles.load(), control.totalFiles.load());
        EXPECT_TRUE(UndoCopy(result)) << stopAfter;
        EXPECT_EQ(ListFiles(Target()), before) << stopAfter;
        EXPECT_EQ(ReadFileBytes(Target() + L"\\user.dat"), "the user's");
        EXPECT_FALSE(Exists(Target() + L"\\data")) << stopAfter;
        EXPECT_FALSE(Exists(Target() + L"\\bulk")) << stopAfter;
    }
}

TEST_F(CopyTreeTest, UndoOfACopyIntoANewFolderRemovesTheFolderAndItsMissingParents) {
    MakeProductTree(Source(), "one");
    const std::wstring deep = m_scratch.Path() + L"\\new\\deeper\\Ventaro";
    CCopyControl control;
    const CCopyResult result = CopyTree(Source(), deep, &control);
    ASSERT_TRUE(result.ok);
    // Something of someone else's appears meanwhile in a made folder: it stays,
    // and so does the folder that holds it.
    ASSERT_TRUE(WriteFileBytes(m_scratch.Path() + L"\\new\\other.txt", "other"));
    EXPECT_FALSE(UndoCopy(result));
    EXPECT_FALSE(Exists(m_scratch.Path() + L"\\new\\deeper"));
    EXPECT_EQ(ReadFileBytes(m_scratch.Path() + L"\\new\\other.txt"), "other");
}

}  // namespace
