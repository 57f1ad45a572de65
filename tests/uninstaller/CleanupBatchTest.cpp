// The clean-up batch: its exact text, escaping, code page, where it is
// written, and a real run under the command interpreter.
#include "uninstaller/CleanupBatch.h"

#include "system/PathText.h"
#include "system/SystemTool.h"
#include "tests/support/TestText.h"

#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestProcess.h"
#include "tests/support/TestRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testsupport;

namespace {

// The System32 the text tests hand in, and the delay line it gives: ping by
// its full path, never a bare "ping" that the interpreter would look up.
const std::wstring kSystem = L"C:\\Windows\\system32";
const std::string kPingFive = "\"C:\\Windows\\system32\\ping.exe\" 127.0.0.1 -n 5 ";

std::string Ansi(const std::wstring& text, UINT codePage) {
    const int size = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                          nullptr);
    return bytes;
}

std::wstring Wide(const std::string& bytes, UINT codePage) {
    const int size = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), size);
    return text;
}

struct Listed {
    std::wstring name;
    bool folder;
};

// The folder's entries in the order the file system lists them.
std::vector<Listed> Listing(const std::wstring& folder) {
    std::vector<Listed> entries;
    WIN32_FIND_DATAW entry{};
    CUniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!find) return entries;
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({name, (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileW(find.get(), &entry));
    return entries;
}

// Writes the clean-up batch for `product` and starts it while the process's
// current folder is `currentFolder` (put back afterwards): the batch must
// not depend on whoever started the uninstaller. True when it was started.
bool WriteAndStartBatchFrom(const std::wstring& currentFolder, const std::wstring& product, std::wstring& batchPath,
                            CUniqueHandle& process, bool& written) {
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    if (!::SetCurrentDirectoryW(currentFolder.c_str())) return false;
    written = WriteCleanupBatch(product, 1, batchPath);
    HANDLE rawProcess = nullptr;
    const bool started = written && StartCleanupBatchFile(batchPath, &rawProcess);
    process.reset(rawProcess);
    ::SetCurrentDirectoryW(previous);
    return started;
}

TEST(CleanupBatchText, OneLinePerLeftoverAndItsOwnDeletionLast) {
    CScratchFolder scratch(L"Batch");
    const std::wstring product = scratch.Path() + L"\\P";
    ASSERT_TRUE(WriteFileBytes(product + L"\\T\\inner.txt", "t"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\U.exe", "u"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\V.dll", "v"));

    CCleanupBatch batch(437, 5, kSystem);
    EXPECT_EQ(AddFolderToBatch(product, batch), 3);
    std::string text;
    ASSERT_TRUE(batch.Finish(L"C:\\Temp\\clean.bat", text));

    std::string expected = kPingFive;
    for (const Listed& entry : Listing(product)) {
        expected += "\r\n" + std::string(entry.folder ? " rd /s /q \"" : " del /f /a \"") + Ansi(product, 437) +
                    "\\" + Ansi(entry.name, 437) + "\" > nul ";
    }
    expected += "\r\n del \"C:\\Temp\\clean.bat\"";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << "five lines";
    EXPECT_EQ(text.find('\0'), std::string::npos) << "a NUL would make the interpreter spin";
}

TEST(CleanupBatchText, OnlyTheRunningUninstallerLeftGivesThreeLines) {
    CScratchFolder scratch(L"Batch");
    ASSERT_TRUE(WriteFileBytes(scratch.Path() + L"\\UnInstall.exe", "u"));
    CCleanupBatch batch(437, 5, kSystem);
    AddFolderToBatch(scratch.Path(), batch);
    std::string text;
    ASSERT_TRUE(batch.Finish(L"C:\\T\\b.bat", text));
    EXPECT_EQ(text, kPingFive + "\r\n del /f /a \"" + Ansi(scratch.Path(), 437) +
                        "\\UnInstall.exe\" > nul \r\n del \"C:\\T\\b.bat\"");
}

TEST(CleanupBatchText, EmptyFolderGivesNoDelayLine) {
    CScratchFolder scratch(L"Batch");
    CCleanupBatch batch(437, 5, kSystem);
    EXPECT_EQ(AddFolderToBatch(scratch.Path(), batch), 0);
    EXPECT_FALSE(batch.HasEntries());
    std::string text;
    ASSERT_TRUE(batch.Finish(L"C:\\T\\b.bat", text));
    EXPECT_EQ(text, "\r\n del \"C:\\T\\b.bat\"");
}

// The folder goes last, before the batch itself, with a plain "rd" that
// the interpreter refuses while anything is left in it.
TEST(CleanupBatchText, TheEmptiedFolderIsRemovedWithoutSBeforeTheBatchDeletesItself) {
    CCleanupBatch batch(437, 5, kSystem);
    ASSERT_TRUE(batch.AddEntry(L"C:\\P\\UnInstall.exe", BatchEntryKind::File));
    ASSERT_TRUE(batch.RemoveFolderWhenEmpty(L"C:\\P"));
    std::string text;
    ASSERT_TRUE(batch.Finish(L"C:\\T\\b.bat", text));
    EXPECT_EQ(text, kPingFive + "\r\n del /f /a \"C:\\P\\UnInstall.exe\" > nul "
                    "\r\n rd \"C:\\P\" > nul \r\n del \"C:\\T\\b.bat\"");
}

TEST(CleanupBatchText, PercentSignsAreDoubled) {
    CCleanupBatch batch(437, 2, kSystem);
    ASSERT_TRUE(batch.AddEntry(L"C:\\100% sure\\%PATH%.txt", BatchEntryKind::File));
    ASSERT_TRUE(batch.AddEntry(L"C:\\a%b", BatchEntryKind::Folder));
    ASSERT_TRUE(batch.AddEntry(L"C:\\link", BatchEntryKind::Link));
    std::string text;
    ASSERT_TRUE(batch.Finish(L"C:\\T\\50%.bat", text));
    EXPECT_EQ(text,
              "\"C:\\Windows\\system32\\ping.exe\" 127.0.0.1 -n 2 \r\n del /f /a \"C:\\100%% sure\\%%PATH%%.txt\" > nul \r\n rd /s /q \"C:\\a%%b\" "
              "> nul \r\n rd \"C:\\link\" > nul \r\n del \"C:\\T\\50%%.bat\"");
}

TEST(CleanupBatchText, PathsAreWrittenInTheGivenCodePage) {
    std::string text;
    ASSERT_TRUE(BatchPathText(L"C:\\产品\\卸载.exe", 936, text));
    EXPECT_EQ(text, "C:\\\xB2\xFA\xC6\xB7\\\xD0\xB6\xD4\xD8.exe");
    ASSERT_TRUE(BatchPathText(L"C:\\caf\u00e9", 437, text));
    EXPECT_EQ(text, "C:\\caf\x82") << "OEM 437, not ANSI 1252";
    ASSERT_TRUE(BatchPathText(L"C:\\caf\u00e9", 1252, text));
    EXPECT_EQ(text, "C:\\caf\xE9");
}

TEST(CleanupBatchText, APathTheCodePageCannotHoldUsesItsShortFormOrIsLeftOut) {
    CScratchFolder scratch(L"Batch");
    const std::wstring chinese = scratch.Path() + L"\\中文文件.txt";
    ASSERT_TRUE(WriteFileBytes(chinese, "x"));
    std::string text = "untouched";
    if (BatchPathText(chinese, 437, text)) {
        // Must be plain ASCII that names the same file.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 0x7F; })) << text;
        wchar_t longName[MAX_PATH] = {};
        ASSERT_GT(::GetLongPathNameW(Wide(text, 437).c_str(), longName, MAX_PATH), 0u) << text;
        EXPECT_EQ(std::wstring(longName), chinese);
    } else {
        EXPECT_EQ(text, "untouched");
    }
    // A missing file has no short form: it is left out, never written with "?".
    text = "untouched";
    EXPECT_FALSE(BatchPathText(scratch.Path() + L"\\缺少.txt", 437, text));
    EXPECT_EQ(text, "untouched");
    CCleanupBatch batch(437, 5, kSystem);
    EXPECT_FALSE(batch.AddEntry(scratch.Path() + L"\\缺少.txt", BatchEntryKind::File));
    EXPECT_EQ(batch.Text(), "");
}

TEST(CleanupBatchText, SelfPathThatCannotBeWrittenFallsBackToTheInterpretersName) {
    CCleanupBatch batch(437, 5, kSystem);
    std::string text;
    ASSERT_TRUE(batch.Finish(L"C:\\缺少\\b.bat", text));
    EXPECT_EQ(text, "\r\n del \"%~f0\"");
}

TEST(CleanupBatchText, AFolderHoldingALinkIsListedEntryByEntry) {
    CScratchFolder scratch(L"Batch");
    const std::wstring userFiles = scratch.Path() + L"\\user";
    const std::wstring product = scratch.Path() + L"\\P";
    ASSERT_TRUE(WriteFileBytes(userFiles + L"\\keep.txt", "keep"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\sub\\a.txt", "a"));
    const LinkKind kind = CreateFolderLink(product + L"\\sub\\link", userFiles);
    if (kind == LinkKind::None) GTEST_SKIP() << "this system can make no folder link";

    CCleanupBatch batch(437, 5, kSystem);
    AddFolderToBatch(product, batch);
    const std::string sub = Ansi(product, 437) + "\\sub";
    std::string expected = kPingFive;
    for (const Listed& entry : Listing(product + L"\\sub")) {
        // A junction is removed as a link by "rd". A host link that Wine
        // follows even when asked not to gets no line at all: Wine's "rd"
        // and "del" would delete what it points at.
        if (entry.name == L"link" && kind != LinkKind::Junction) continue;
        expected += "\r\n" + std::string(entry.name == L"link" ? " rd \"" : " del /f /a \"") + sub + "\\" +
                    Ansi(entry.name, 437) + "\" > nul ";
    }
    expected += "\r\n rd \"" + sub + "\" > nul ";
    EXPECT_EQ(batch.Text(), expected) << "no \"rd /s /q\" may reach the link";
}

TEST(CleanupBatchText, TheLastLineAlsoRemovesTheBatchsOwnFolder) {
    CCleanupBatch batch(437, 5, kSystem);
    ASSERT_TRUE(batch.AddEntry(L"C:\\P\\UnInstall.exe", BatchEntryKind::File));
    ASSERT_TRUE(batch.RemoveOwnFolderAtEnd(L"C:\\Windows\\Temp\\TavrinIP-cleanup-7-ab"));
    std::string text;
    ASSERT_TRUE(batch.Finish(L"C:\\Windows\\Temp\\TavrinIP-cleanup-7-ab\\1.bat", text));
    EXPECT_EQ(text, kPingFive + "\r\n del /f /a \"C:\\P\\UnInstall.exe\" > nul "
                                "\r\n del \"C:\\Windows\\Temp\\TavrinIP-cleanup-7-ab\\1.bat\" > nul & "
                                "rd \"C:\\Windows\\Temp\\TavrinIP-cleanup-7-ab\" > nul");
}

TEST(CleanupBatchText, WithoutASystemFolderNoEntryIsWritten) {
    CCleanupBatch batch(437, 5, L"");
    EXPECT_FALSE(batch.AddEntry(L"C:\\P\\UnInstall.exe", BatchEntryKind::File)) << "never a bare \"ping\"";
    EXPECT_FALSE(batch.HasEntries());
    EXPECT_EQ(batch.Text(), "");
}

// A batch whose text names neither its file nor its folder.
CleanupBatchTextMaker FixedText(const std::string& text) {
    return [text](const std::wstring&, std::string& made) {
        made = text;
        return true;
    };
}

// Not the user's temp folder: a standard program of the user could plant or
// rewrite there. A new folder of its own, in the Windows temp folder.
TEST(CleanupBatchFile, WrittenIntoAFreshFolderOfItsOwnOutsideTheUsersTemp) {
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(::GetSystemWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::wstring root = CleanupBatchRoot();
    EXPECT_TRUE(SamePathText(root, std::wstring(windows) + L"\\Temp")) << Narrow(root);

    std::wstring first;
    std::wstring second;
    ASSERT_TRUE(WriteCleanupBatchFile(FixedText("echo one"), first));
    ASSERT_TRUE(WriteCleanupBatchFile(FixedText("echo two"), second));
    const std::wstring firstFolder = ParentOf(first);
    const std::wstring secondFolder = ParentOf(second);
    EXPECT_NE(firstFolder, secondFolder) << "one fresh folder per batch";
    for (const std::wstring& batch : {first, second}) {
        EXPECT_FALSE(IsPathWithin(batch, TempFolderPath())) << Narrow(batch);
        EXPECT_TRUE(SamePathText(ParentOf(ParentOf(batch)), root)) << Narrow(batch);
        EXPECT_EQ(batch.substr(batch.find_last_of(L'\\') + 1), L"1.bat");
        const std::wstring folderName = ParentOf(batch).substr(root.size() + 1);
        const std::wstring prefix = L"TavrinIP-cleanup-" + std::to_wstring(::GetCurrentProcessId()) + L"-";
        EXPECT_EQ(folderName.compare(0, prefix.size(), prefix), 0) << Narrow(folderName);
        EXPECT_GT(folderName.size(), prefix.size() + 8) << "a random part no one can take in advance";
        EXPECT_EQ(ListTree(ParentOf(batch)), std::vector<std::wstring>{L"1.bat"});
    }
    EXPECT_EQ(ReadFileBytes(first), "echo one") << "exactly the text: no NUL, nothing added";
    EXPECT_EQ(ReadFileBytes(second), "echo two");
    for (const std::wstring& batch : {first, second}) {
        ::DeleteFileW(batch.c_str());
        ::RemoveDirectoryW(ParentOf(batch).c_str());
    }
}

// A text that cannot be made leaves neither the file nor its folder.
TEST(CleanupBatchFile, NoTextLeavesNothingBehind) {
    std::wstring offered;
    std::wstring batchPath = L"untouched";
    const auto failing = [&offered](const std::wstring& path, std::string&) {
        offered = path;
        return false;
    };
    EXPECT_FALSE(WriteCleanupBatchFile(failing, batchPath));
    EXPECT_EQ(batchPath, L"untouched");
    ASSERT_FALSE(offered.empty()) << "the text is asked for once the file exists";
    EXPECT_FALSE(Exists(offered));
    EXPECT_FALSE(Exists(ParentOf(offered)));
}

// The interpreter starts in System32 and nowhere the user chose: the batch
// records its current folder.
TEST(CleanupBatchRun, ItsWorkingFolderIsSystem32) {
    CScratchFolder scratch(L"BatchRun");
    const std::wstring record = scratch / L"cd.txt";
    wchar_t previous[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(::SetCurrentDirectoryW(scratch.Path().c_str()));
    std::wstring batchPath;
    const bool written = WriteCleanupBatchFile(FixedText("@echo %CD%> \"" + Narrow(record) + "\""), batchPath);
    HANDLE rawProcess = nullptr;
    const bool started = written && StartCleanupBatchFile(batchPath, &rawProcess);
    CUniqueHandle process(rawProcess);
    ::SetCurrentDirectoryW(previous);
    ASSERT_TRUE(started);
    ASSERT_EQ(::WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0) << "the batch must end";
    std::string recorded = ReadFileBytes(record);
    while (!recorded.empty() && (recorded.back() == '\n' || recorded.back() == '\r' || recorded.back() == ' ')) {
        recorded.pop_back();
    }
    EXPECT_TRUE(SamePathText(Widen(recorded), SystemFolder())) << recorded;
    ::DeleteFileW(batchPath.c_str());
    ::RemoveDirectoryW(ParentOf(batchPath).c_str());
}

// Programs a standard program could drop where a search would look (the
// current folder and the user's temp folder): none of them runs while the
// real batch deletes the leftovers, its file and its folder.
TEST(CleanupBatchRun, PlantedPingAndCmdNeverRunAndTheLeftoversStillGo) {
    CScratchFolder scratch(L"BatchRun");
    const std::wstring product = scratch / L"Ventaro";
    const std::wstring userTemp = scratch / L"user temp";
    const std::wstring currentFolder = scratch / L"current";
    const std::wstring record = scratch / L"planted-ran.txt";
    ASSERT_TRUE(WriteFileBytes(product + L"\\UnInstall.exe", "u"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\data\\nodes.txt", "n"));
    const std::string plantedBatch = "@echo %~f0>> \"" + Narrow(record) + "\"\r\n";
    for (const std::wstring& folder : {userTemp, currentFolder}) {
        ASSERT_TRUE(WriteFileBytes(folder + L"\\ping.bat", plantedBatch));
        ASSERT_TRUE(WriteFileBytes(folder + L"\\cmd.bat", plantedBatch));
        ASSERT_TRUE(::CopyFileW(HelperPath(L"RecordCommandLine.exe").c_str(), (folder + L"\\ping.exe").c_str(), FALSE));
    }
    CScopedEnvironment recordFile(L"TAVRIN_RECORD_FILE", record);
    CScopedEnvironment temp(L"TEMP", userTemp);
    CScopedEnvironment tmp(L"TMP", userTemp);

    std::wstring batchPath;
    CUniqueHandle process;
    bool written = false;
    const bool started = WriteAndStartBatchFrom(currentFolder, product, batchPath, process, written);
    ASSERT_TRUE(started);
    const std::string text = ReadFileBytes(batchPath);

    // The batch's end: its interpreter has exited, and with it everything
    // the batch started and waited for.
    ASSERT_EQ(::WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0) << "the batch must end";
    EXPECT_FALSE(Exists(record)) << "a planted program ran:\n" << ReadFileBytes(record) << "\nbatch:\n" << text;
    EXPECT_FALSE(Exists(product)) << "left: " << ListTree(product).size() << " entries\nbatch:\n" << text;
    EXPECT_FALSE(Exists(batchPath)) << "the batch deletes itself";
    EXPECT_FALSE(Exists(ParentOf(batchPath))) << "and its folder";
}

// The batch as the removal leaves it, run by the real command interpreter
// with a short delay, from a current directory that holds the user's own
// "1.bat".
TEST(CleanupBatchRun, RemovesTheLeftoversAndItselfAndNothingElse) {
    CScratchFolder scratch(L"BatchRun");
    const std::wstring product = scratch.Path() + L"\\产品 100% Ventaro";
    const std::wstring userFiles = scratch.Path() + L"\\user files";
    const std::wstring currentFolder = scratch.Path() + L"\\current";
    ASSERT_TRUE(WriteFileBytes(product + L"\\UnInstall.exe", "u"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\只读.dll", "ro", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(WriteFileBytes(product + L"\\hidden.ini", "h", FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(WriteFileBytes(product + L"\\50%.txt", "p"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\data\\lang\\中文.txt", "zh"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\data\\b & c (1).txt", "x"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\withlink\\inner.txt", "i"));
    ASSERT_TRUE(WriteFileBytes(userFiles + L"\\letter.doc", "dear"));
    ASSERT_TRUE(WriteFileBytes(currentFolder + L"\\1.bat", "@echo the user's own batch\r\n"));
    const LinkKind link = CreateFolderLink(product + L"\\withlink\\to user", userFiles);
    std::printf("folder link: %s\n", LinkKindName(link));

    std::wstring batchPath;
    CUniqueHandle process;
    bool written = false;
    const bool started = WriteAndStartBatchFrom(currentFolder, product, batchPath, process, written);
    ASSERT_TRUE(written);
    ASSERT_TRUE(started);

    const std::string text = ReadFileBytes(batchPath);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    EXPECT_EQ(::WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0) << "the batch must end";
    EXPECT_TRUE(WaitUntilGone(batchPath, 5000)) << "the batch deletes itself";

    std::vector<std::wstring> left = ListTree(product);
    if (link != LinkKind::None && link != LinkKind::Junction) {
        // Wine cannot remove a host link to a folder with files: it stays with
        // the folder that holds it, and nothing else does.
        EXPECT_EQ(left, (std::vector<std::wstring>{L"withlink", L"withlink\\to user"}));
    } else {
        EXPECT_TRUE(left.empty()) << "left: " << left.size() << " entries";
    }
    // The product folder goes once empty; with Wine's undeletable link in it, it stays.
    EXPECT_EQ(Exists(product), !left.empty());
    EXPECT_EQ(ReadFileBytes(userFiles + L"\\letter.doc"), "dear");
    EXPECT_EQ(ReadFileBytes(currentFolder + L"\\1.bat"), "@echo the user's own batch\r\n");
    if (::testing::Test::HasFailure()) std::printf("batch text:\n%s\n", text.c_str());
}

// Wine deletes the target of a host link for "del" and "rd": a link to a
// user's file and one to an empty folder of the user's get no line.
TEST(CleanupBatchText, LinksTheSystemFollowsAreLeftOut) {
    CScratchFolder scratch(L"Batch");
    const std::wstring userFiles = scratch.Path() + L"\\user";
    const std::wstring product = scratch.Path() + L"\\P";
    ASSERT_TRUE(WriteFileBytes(userFiles + L"\\keep.txt", "keep"));
    ASSERT_TRUE(MakeFolders(userFiles + L"\\empty"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\UnInstall.exe", "u"));
    ASSERT_TRUE(WriteFileBytes(product + L"\\data\\nodes.txt", "n"));
    if (!MakeFileLink(product + L"\\file link.txt", userFiles + L"\\keep.txt")) GTEST_SKIP() << "no file link";
    const LinkKind kind = CreateFolderLink(product + L"\\data\\folder link", userFiles + L"\\empty");
    ASSERT_NE(kind, LinkKind::None);

    CCleanupBatch batch(437, 5, kSystem);
    AddFolderToBatch(product, batch);
    const std::string text = batch.Text();
    EXPECT_NE(text.find("UnInstall.exe"), std::string::npos) << text;
    if (kind == LinkKind::HostSymlink) {
        EXPECT_EQ(text.find("file link.txt"), std::string::npos) << text;
        EXPECT_EQ(text.find("folder link"), std::string::npos) << text;
        EXPECT_EQ(text.find("rd /s /q"), std::string::npos) << "no tree removal may reach a link:\n" << text;
    }
}

}  // namespace
