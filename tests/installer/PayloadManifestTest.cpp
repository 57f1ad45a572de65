// The payload manifest: what the parser accepts and refuses, the manifest the
// package step embedded in Install.exe, and the check of a package folder
// against it with the faults users meet (a quarantined or truncated file).
#include "installer/PayloadManifest.h"

#include "system/UniqueHandle.h"
#include "tests/support/HostLinks.h"
#include "tests/support/PackageFolder.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <string>
#include <vector>

namespace {

using namespace testsupport;

// 64 lowercase hex digits encode 32 bytes; kDigestB reads as the bytes 01 23 45 67 89 ab cd ef
// four times over, so its first byte is 0x01 and its last is 0xef, as the parse test checks.
const std::string kDigestA = std::string(64, 'a');
const std::string kDigestB = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A manifest of `lines` with its header and a counting "end" line.
std::string ManifestOf(const std::vector<std::string>& lines) {
    // Gives the header, one line per entry, and "end N" with N the entry count, so two entries end
    // with "end 2"; cases that need a wrong or absent end line build their text by hand.
    std::string text = std::string(kPayloadManifestHeader) + "\n";
    for (const std::string& line : lines) text += line + "\n";
    return text + "end " + std::to_string(lines.size()) + "\n";
}

TEST(PayloadManifestParseTest, ReadsEveryKindOfEntry) {
    // Covers an ordinary file, a zero-size file, an OEM name at the root and one in a subfolder,
    // and a non-ASCII path with blanks passed as UTF-8 through Narrow. That last file is sized
    // 4294967296 (2^32), which the parser accepts while the malformed table refuses 4294967297.
    const std::string text = ManifestOf({
        "file " + kDigestB + " 12345 TavrinIP.exe",
        "file " + kDigestA + " 0 data\\lang\\zh-CN.txt",
        "oem nordecka.ini",
        "oem config\\oem_file_name.ini",
        "file " + kDigestA + " 4294967296 " + Narrow(L"说明 文件\\read me.txt"),
    });
    CPayloadManifest manifest;
    // Preset so the test can see that a successful parse leaves the error text as it was.
    std::wstring error = L"untouched";
    ASSERT_EQ(ParsePayloadManifest(text, manifest, error), ManifestLoad::Ok) << error;
    EXPECT_EQ(error, L"untouched");
    ASSERT_EQ(manifest.files.size(), 5u);
    EXPECT_EQ(manifest.files[0].relativePath, L"TavrinIP.exe");
    EXPECT_FALSE(manifest.files[0].oem);
    EXPECT_EQ(manifest.files[0].size, 12345u);
    EXPECT_EQ(manifest.files[0].sha256[0], 0x01);
    EXPECT_EQ(manifest.files[0].sha256[31], 0xef);
    EXPECT_EQ(manifest.files[1].relativePath, L"data\\lang\\zh-CN.txt");
    EXPECT_EQ(manifest.files[1].size, 0u);
    EXPECT_TRUE(manifest.files[2].oem);
    EXPECT_EQ(manifest.files[3].relativePath, L"config\\oem_file_name.ini");
    EXPECT_EQ(manifest.files[4].relativePath, L"说明 文件\\read me.txt");
    EXPECT_EQ(manifest.files[4].size, std::uint64_t(1) << 32);
    // 12345 + 0 + 4294967296 = 4294979641; the two OEM entries add nothing to the total.
    EXPECT_EQ(manifest.TotalBytes(), 12345u + (std::uint64_t(1) << 32));
}

TEST(PayloadManifestParseTest, ToleratesCrLfLineEnds) {
    std::string text = ManifestOf({"file " + kDigestA + " 7 a.txt", "oem nordecka.ini"});
    std::string crlf;
    // Every "\n" becomes "\r\n", the header and end lines included.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    CPayloadManifest manifest;
    std::wstring error;
    ASSERT_EQ(ParsePayloadManifest(crlf, manifest, error), ManifestLoad::Ok) << error;
    EXPECT_EQ(manifest.files[0].relativePath, L"a.txt");
    EXPECT_EQ(manifest.files[1].relativePath, L"nordecka.ini");
}

// One input the parser must refuse; errorHolds need only appear somewhere in the error text.
struct CMalformedCase {
    const char* what;
    std::string text;
    const wchar_t* errorHolds;  // part of the error text
};

std::vector<CMalformedCase> MalformedCases() {
    // Ends in a blank so a case appends just the path; size 10 and kDigestA keep the other fields
    // valid, so the path alone is at fault.
    const std::string file = "file " + kDigestA + " 10 ";
    // For cases whose end line must be missing or miscounted, which ManifestOf would always get
    // right.
    const std::string header = std::string(kPayloadManifestHeader) + "\n";
    // The size cases mark the field's bounds: 4294967297 is 2^32 + 1, one over the accepted
    // 4294967296, and the 20-digit size is larger than 18446744073709551615, the largest 64-bit
    // value.
    return {
        {"empty", "", L"empty"},
        {"another version", "TavrinIP payload manifest 2\nend 0\n", L"version 1"},
        {"no header", "file " + kDigestA + " 10 a.txt\nend 1\n", L"line 1"},
        {"short digest", ManifestOf({"file " + kDigestA.substr(1) + " 10 a.txt"}), L"SHA-256"},
        {"upper-case digest", ManifestOf({"file " + std::string(64, 'A') + " 10 a.txt"}), L"SHA-256"},
        {"not hex", ManifestOf({"file " + std::string(63, 'a') + "g 10 a.txt"}), L"SHA-256"},
        {"negative size", ManifestOf({"file " + kDigestA + " -1 a.txt"}), L"size"},
        {"size with a leading zero", ManifestOf({"file " + kDigestA + " 010 a.txt"}), L"size"},
        {"size not a number", ManifestOf({"file " + kDigestA + " ten a.txt"}), L"size"},
        {"absurd size", ManifestOf({"file " + kDigestA + " 4294967297 a.txt"}), L"size"},
        {"size past 64 bits", ManifestOf({"file " + kDigestA + " 99999999999999999999 a.txt"}), L"size"},
        {"no path", ManifestOf({"file " + kDigestA + " 10 "}), L"empty path"},
        {"parent folder", ManifestOf({file + "..\\Windows\\win.ini"}), L"\"..\""},
        {"parent inside", ManifestOf({file + "data\\..\\..\\x.dll"}), L"\"..\""},
        {"absolute", ManifestOf({file + "\\Windows\\x.dll"}), L"absolute"},
        {"network path", ManifestOf({file + "\\\\server\\share\\x.dll"}), L"absolute"},
        {"drive letter", ManifestOf({file + "C:\\x.dll"}), L"drive letter"},
        {"stream", ManifestOf({file + "TavrinIP.exe:hidden"}), L"stream"},
        {"forward slash", ManifestOf({file + "data/servers.dat"}), L"forward slash"},
        {"empty component", ManifestOf({file + "data\\\\servers.dat"}), L"empty part"},
        {"trailing backslash", ManifestOf({file + "data\\"}), L"empty part"},
        {"dot-name file", ManifestOf({file + ".hidden"}), L"beginning with"},
        {"dot-name folder", ManifestOf({file + "data\\.git\\config"}), L"beginning with"},
        {"trailing dot", ManifestOf({file + "TavrinIP.exe."}), L"ending in"},
        {"trailing blank", ManifestOf({file + "TavrinIP.exe "}), L"ending in"},
        {"wildcard", ManifestOf({file + "*.exe"}), L"not allow"},
        {"control character", ManifestOf({file + "a\tb.txt"}), L"not allow"},
        {"device name", ManifestOf({file + "data\\NUL"}), L"device"},
        {"device name with extension", ManifestOf({file + "com1.txt"}), L"device"},
        {"not UTF-8", ManifestOf({file + "\xff\xfe.txt"}), L"UTF-8"},
        {"duplicate ignoring case", ManifestOf({file + "TavrinIP.exe", file + "tavrinip.EXE"}), L"twice"},
        {"a file that is also a folder", ManifestOf({file + "data", file + "data\\servers.dat"}), L"folder of"},
        {"oem entry for another file", ManifestOf({"oem readme.txt"}), L"not an OEM file"},
        {"oem file with a digest", ManifestOf({file + "nordecka.ini"}), L"OEM file listed"},
        {"unknown entry", ManifestOf({"link " + kDigestA + " 10 a.txt"}), L"unknown entry"},
        {"blank line", ManifestOf({""}), L"not an entry"},
        {"no end line", header + file + "a.txt\n", L"cut short"},
        {"end counts too few", header + file + "a.txt\n" + file + "b.txt\nend 1\n", L"does not count"},
        {"end counts too many", header + file + "a.txt\nend 2\n", L"does not count"},
        {"text after the end", ManifestOf({file + "a.txt"}) + file + "b.txt\n", L"after"},
    };
}

TEST(PayloadManifestParseTest, RefusesEveryMalformedKindAndLeavesItsOutputs) {
    for (const CMalformedCase& test : MalformedCases()) {
        CPayloadManifest manifest;
        // A file entry goes in first so the test can see that a refused parse leaves the output as
        // it was, rather than clearing it or filling it in part.
        manifest.files.push_back(CManifestFile{L"before.txt", false, 3, {}});
        std::wstring error;
        EXPECT_EQ(ParsePayloadManifest(test.text, manifest, error), ManifestLoad::Malformed) << test.what;
        EXPECT_NE(error.find(test.errorHolds), std::wstring::npos) << test.what << ": " << Narrow(error);
        ASSERT_EQ(manifest.files.size(), 1u) << test.what;
        EXPECT_EQ(manifest.files[0].relativePath, L"before.txt") << test.what;
    }
}

TEST(PayloadManifestParseTest, FindIgnoresCaseWhetherParsedOrPutTogether) {
    CPayloadManifest parsed;
    std::wstring error;
    ASSERT_EQ(ParsePayloadManifest(ManifestOf({"file " + kDigestA + " 1 Data\\Servers.dat",
                                               "file " + kDigestB + " 2 TavrinIP.exe"}),
                                   parsed, error),
              ManifestLoad::Ok)
        << error;
    CPayloadManifest byHand;
    // byHand gets only the files vector, so the same lookups must succeed on a manifest that no
    // parse has filled.
    byHand.files = parsed.files;
    for (const CPayloadManifest* manifest : {&parsed, &byHand}) {
        const CManifestFile* found = manifest->Find(L"DATA\\servers.DAT");
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->size, 1u);
        ASSERT_NE(manifest->Find(L"tavrinip.exe"), nullptr);
        EXPECT_EQ(manifest->Find(L"tavrinip.exe")->size, 2u);
        // A lookup must match the whole relative path: the file name without its folder, or the
        // folder alone, finds nothing.
        EXPECT_EQ(manifest->Find(L"servers.dat"), nullptr);
        EXPECT_EQ(manifest->Find(L"Data"), nullptr);
    }
}

TEST(PayloadManifestParseTest, OemNamesAtAnyDepth) {
    // IsOemPath looks at the last path part, ignoring case: a longer name ending in ".bak" is not
    // OEM, and neither is an OEM name used as a folder.
    EXPECT_TRUE(IsOemPath(L"nordecka.ini"));
    EXPECT_TRUE(IsOemPath(L"config\\OEM_FILE_NAME.INI"));
    EXPECT_FALSE(IsOemPath(L"nordecka.ini.bak"));
    EXPECT_FALSE(IsOemPath(L"nordecka.ini\\readme.txt"));
}

// A program without the resource (this test) has no manifest: the installer
// refuses such a package as damaged.
TEST(PayloadManifestLoadTest, AProgramWithoutTheResourceHasNone) {
    CPayloadManifest manifest;
    std::wstring error;
    // The test program carries no manifest resource, so the load reports Missing and leaves the
    // files empty.
    EXPECT_EQ(LoadEmbeddedPayloadManifest(manifest, error), ManifestLoad::Missing);
    EXPECT_TRUE(manifest.files.empty());
    const std::wstring message = MissingManifestMessage();
    // The message is checked for fixed phrases only, not for its whole wording.
    EXPECT_NE(message.find(L"重新下载"), std::wstring::npos);
    EXPECT_NE(message.find(L"损坏"), std::wstring::npos);
}

// --- the package as the build made it ---

std::wstring BuiltPackage() { return PackageFolder(); }

class CDataModule {
public:
    // Loaded as a data file and image resource, so the resources of Install.exe can be read
    // without running its code; get() returns null when the load fails.
    explicit CDataModule(const std::wstring& path)
        : m_module(::LoadLibraryExW(path.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    HMODULE get() const { return m_module.get(); }

private:
    CUniqueModule m_module;
};

// Splits at every backslash and lowercases each part with towlower, so "Data\Lang\A.txt" gives
// {"data", "lang", "a.txt"}; a doubled or trailing backslash yields an empty part.
std::vector<std::wstring> FoldedParts(const std::wstring& path) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (true) {
        const size_t end = path.find(L'\\', start);
        std::wstring part = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        for (wchar_t& c : part) c = static_cast<wchar_t>(::towlower(c));
        parts.push_back(part);
        if (end == std::wstring::npos) return parts;
        start = end + 1;
    }
}

bool TreeOrderBefore(const std::wstring& first, const std::wstring& second) {
    // Vectors compare part by part, which differs from comparing whole strings. "data\z.txt" gives
    // {"data", "z.txt"} and sorts before "data.txt", because "data" is a prefix of "data.txt". A
    // string compare would put "data.txt" first, since '.' (0x2E) is below '\' (0x5C). Two equal
    // folded paths give false.
    return FoldedParts(first) < FoldedParts(second);
}

// The manifest that Install.exe of the package carries.
CPayloadManifest ShippedManifest() {
    CDataModule install(BuiltPackage() + L"\\Install.exe");
    // These use EXPECT rather than ASSERT because gtest's ASSERT macros need a void function;
    // callers then check that the manifest has files.
    EXPECT_NE(install.get(), nullptr) << "no Install.exe in " << Narrow(BuiltPackage());
    CPayloadManifest manifest;
    std::wstring error;
    EXPECT_EQ(LoadPayloadManifestFromModule(install.get(), manifest, error), ManifestLoad::Ok) << Narrow(error);
    return manifest;
}

// The generator (scripts/lib/payload-manifest.py) against this side's reading
// of the same tree: every file the copy installs is listed, OEM files by name
// only, nothing else; and this side's digests and sizes agree with every entry.
TEST(ShippedPayloadManifestTest, ListsExactlyTheInstalledFilesWithTheirDigests) {
    // An empty package folder means the build location isn't set, and every path built from it
    // afterwards would be wrong.
    ASSERT_FALSE(BuiltPackage().empty()) << "TAVRIN_PACKAGE_DIR is not set";
    const std::wstring ventaro = BuiltPackage() + L"\\Ventaro";
    const CPayloadManifest manifest = ShippedManifest();
    ASSERT_FALSE(manifest.files.empty());

    std::vector<std::wstring> expected;
    for (const std::wstring& file : ListFiles(ventaro)) {
        // A path counts as dot-named if its first part or any later part starts with '.'. expected
        // keeps the order ListFiles gives, while listed is sorted below, so the equality also
        // needs ListFiles to return std::sort's ordinal order.
        bool dotName = file[0] == L'.' || file.find(L"\\.") != std::wstring::npos;
        if (!dotName) expected.push_back(file);
    }
    std::vector<std::wstring> listed;
    for (const CManifestFile& file : manifest.files) listed.push_back(file.relativePath);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);

    for (const CManifestFile& file : manifest.files) {
        const std::string bytes = ReadFileBytes(ventaro + L"\\" + file.relativePath);
        EXPECT_EQ(file.oem, IsOemPath(file.relativePath)) << Narrow(file.relativePath);
        // OEM entries carry no size or digest to compare; the fault table shows that a
        // distributor's change to one still passes.
        if (file.oem) continue;
        EXPECT_EQ(file.size, bytes.size()) << Narrow(file.relativePath);
        // Compared as hex strings so that a mismatch prints readable digests.
        EXPECT_EQ(Sha256Hex(file.sha256), Sha256Hex(Sha256Of(bytes.data(), bytes.size())))
            << Narrow(file.relativePath);
    }
    // Tree order: part by part, ignoring case.
    for (size_t i = 1; i < manifest.files.size(); ++i)
        EXPECT_TRUE(TreeOrderBefore(manifest.files[i - 1].relativePath, manifest.files[i].relativePath))
            << Narrow(manifest.files[i - 1].relativePath) << " before " << Narrow(manifest.files[i].relativePath);
    // Find ignores case, so each of these three only has to be listed under some spelling of its
    // name.
    for (const wchar_t* program : {L"TavrinIP.exe", L"UnInstall.exe", L"XCGUI.dll"})
        EXPECT_NE(manifest.Find(program), nullptr) << Narrow(program);
}

TEST(ShippedPayloadManifestTest, TheBuiltPackagePassesItsCheck) {
    const CPayloadManifest manifest = ShippedManifest();
    CCopyControl progress;
    CPayloadProblem problem;
    // Seeded with an entry: the check must leave extras empty for the built package, so the stale
    // entry has to be dropped.
    std::vector<std::wstring> extras{L"stale"};
    EXPECT_EQ(CheckPackageAgainstManifest(BuiltPackage() + L"\\Ventaro", manifest, problem, extras, &progress),
              PayloadCheck::Ok)
        << Narrow(PayloadProblemText(problem)) << " " << Narrow(problem.relativePath);
    EXPECT_TRUE(extras.empty());
    EXPECT_EQ(problem.kind, PayloadProblemKind::None);
    // The check counts what it read, so that a progress bar can include it.
    EXPECT_EQ(progress.doneBytes.load(), manifest.TotalBytes());
    // Only non-OEM entries are read, so the file count leaves OEM entries out while doneBytes
    // equals TotalBytes.
    const auto checked = std::count_if(manifest.files.begin(), manifest.files.end(),
                                       [](const CManifestFile& file) { return !file.oem; });
    EXPECT_EQ(progress.doneFiles.load(), static_cast<unsigned>(checked));
}

// --- faults of a package, on a copy of the built one ---

enum class Fault { None, RemoveFile, Truncate, Append, FlipByte, ChangeOem, AddFile, FolderInstead, InstallTime };

// One kind of damage done to a fresh copy, together with the verdict, problem kind, extra file and
// message phrase the check must give; messageHolds is used only for Damaged cases.
struct CFaultCase {
    const char* what;
    Fault fault;
    const wchar_t* file;
    PayloadCheck expected;
    PayloadProblemKind kind;
    const wchar_t* extra;  // the extra file listed, or null for none
    const wchar_t* messageHolds;
};

// Each Damaged case names one listed file. The Ok cases show that a changed or added OEM file and
// the InstallTime.txt marker are neither damage nor extras, while any other added file passes but
// is listed as extra.
const CFaultCase kFaultCases[] = {
    {"missing TavrinIP.exe (quarantined)", Fault::RemoveFile, L"TavrinIP.exe", PayloadCheck::Damaged,
     PayloadProblemKind::Missing, nullptr, L"安全软件"},
    {"truncated XCGUI.dll (incomplete download)", Fault::Truncate, L"XCGUI.dll", PayloadCheck::Damaged,
     PayloadProblemKind::Shorter, nullptr, L"下载完整"},
    {"longer UnInstall.exe", Fault::Append, L"UnInstall.exe", PayloadCheck::Damaged, PayloadProblemKind::Longer,
     nullptr, L"重新下载"},
    {"one flipped byte in a data file", Fault::FlipByte, L"data\\servers.dat", PayloadCheck::Damaged,
     PayloadProblemKind::Different, nullptr, L"内容不正确"},
    {"a folder where a file belongs", Fault::FolderInstead, L"readme.txt", PayloadCheck::Damaged,
     PayloadProblemKind::Unreadable, nullptr, L"无法读取"},
    {"the distributor's OEM file", Fault::ChangeOem, L"nordecka.ini", PayloadCheck::Ok, PayloadProblemKind::None,
     nullptr, nullptr},
    {"an OEM file the build did not have", Fault::AddFile, L"data\\oem_file_name.ini", PayloadCheck::Ok,
     PayloadProblemKind::None, nullptr, nullptr},
    {"an extra file", Fault::AddFile, L"data\\planted.dll", PayloadCheck::Ok, PayloadProblemKind::None,
     L"data\\planted.dll", nullptr},
    {"the install click's time marker", Fault::InstallTime, L"InstallTime.txt", PayloadCheck::Ok,
     PayloadProblemKind::None, nullptr, nullptr},
};

// Reads the file's bytes first for the faults that rewrite them; an ASSERT failing in here ends
// only Apply, and the calling test goes on to run the check.
void Apply(Fault fault, const std::wstring& path) {
    std::string bytes = ReadFileBytes(path);
    switch (fault) {
    case Fault::None:
        break;
    case Fault::RemoveFile:
        ASSERT_TRUE(::DeleteFileW(path.c_str()));
        break;
    case Fault::Truncate:
        // Drops the last 4096 bytes and needs more than that so the file stays non-empty: 10000
        // bytes become 5904, which the check reports as Shorter.
        ASSERT_GT(bytes.size(), 4096u);
        ASSERT_TRUE(WriteFileBytes(path, bytes.substr(0, bytes.size() - 4096)));
        break;
    case Fault::Append:
        ASSERT_TRUE(WriteFileBytes(path, bytes + "tail"));
        break;
    case Fault::FlipByte:
        ASSERT_FALSE(bytes.empty());
        // XOR with 0x01 changes one bit of the middle byte (index 4 of a 9-byte file) and keeps
        // the size, so only the digest can see the change, which gives Different.
        bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        break;
    case Fault::ChangeOem:
        ASSERT_TRUE(WriteFileBytes(path, bytes + "\r\nchannel=distributor\r\n"));
        break;
    case Fault::AddFile:
    case Fault::InstallTime:
        // AddFile and InstallTime write the same content; only the file's name decides how the
        // check treats it.
        ASSERT_TRUE(WriteFileBytes(path, "added after the build"));
        break;
    case Fault::FolderInstead:
        // The file is replaced by a folder of the same name, which the check can't read as a file
        // and reports as Unreadable.
        ASSERT_TRUE(::DeleteFileW(path.c_str()));
        ASSERT_TRUE(MakeFolders(path));
        break;
    }
}

class PackageFaultTest : public ::testing::Test {
protected:
    PackageFaultTest() : m_scratch(L"PayloadCheck") {}
    // Each test starts from its own copy of the built Ventaro folder inside the scratch folder,
    // and the manifest is read once from Install.exe.
    void SetUp() override {
        ASSERT_FALSE(BuiltPackage().empty()) << "TAVRIN_PACKAGE_DIR is not set";
        ASSERT_TRUE(CopyFolderTree(BuiltPackage() + L"\\Ventaro", Ventaro()));
        m_manifest = ShippedManifest();
        ASSERT_FALSE(m_manifest.files.empty());
    }
    std::wstring Ventaro() const { return m_scratch.Path() + L"\\Ventaro"; }

    CScratchFolder m_scratch;
    CPayloadManifest m_manifest;
};

TEST_F(PackageFaultTest, EachFaultIsFoundAndNamed) {
    for (const CFaultCase& test : kFaultCases) {
        SCOPED_TRACE(test.what);
        // The whole copy is removed and made again, so the previous case's fault goes with it and
        // each case sees exactly one fault.
        RemoveTree(Ventaro());
        ASSERT_TRUE(CopyFolderTree(BuiltPackage() + L"\\Ventaro", Ventaro()));
        const std::wstring path = Ventaro() + L"\\" + test.file;
        Apply(test.fault, path);

        CPayloadProblem problem;
        std::vector<std::wstring> extras;
        const PayloadCheck result = CheckPackageAgainstManifest(Ventaro(), m_manifest, problem, extras, nullptr);
        EXPECT_EQ(result, test.expected);
        EXPECT_EQ(problem.kind, test.kind);
        if (test.extra != nullptr) {
            EXPECT_EQ(extras, std::vector<std::wstring>{test.extra});
        } else {
            // On failure, the first unexpected extra is printed.
            EXPECT_TRUE(extras.empty()) << Narrow(extras.empty() ? L"" : extras[0]);
        }
        // Ok verdicts stop here. A Damaged verdict must name the file by its relative and full
        // path, and its message must hold the full path, the case's own phrase and the phrase that
        // every case shares.
        if (test.expected != PayloadCheck::Damaged) continue;
        EXPECT_EQ(problem.relativePath, test.file);
        EXPECT_EQ(problem.path, path);
        const std::wstring message = DamagedPackageMessage(problem);
        EXPECT_NE(message.find(path), std::wstring::npos) << Narrow(message);
        EXPECT_NE(message.find(test.messageHolds), std::wstring::npos) << Narrow(message);
        EXPECT_NE(message.find(L"重新下载安装包"), std::wstring::npos) << Narrow(message);
    }
}

// Two faults: the first in the manifest's order is the one named.
TEST_F(PackageFaultTest, TheFirstFaultInTheManifestsOrderIsNamed) {
    Apply(Fault::RemoveFile, Ventaro() + L"\\XCGUI.dll");
    Apply(Fault::FlipByte, Ventaro() + L"\\data\\servers.dat");
    CPayloadProblem problem;
    std::vector<std::wstring> extras;
    ASSERT_EQ(CheckPackageAgainstManifest(Ventaro(), m_manifest, problem, extras, nullptr), PayloadCheck::Damaged);
    // Whichever of the two files comes first in the manifest is the one expected, so the test
    // holds whatever the tree order puts first; the expected kind then follows from which file
    // that is.
    const auto first = std::find_if(m_manifest.files.begin(), m_manifest.files.end(), [](const CManifestFile& file) {
        return file.relativePath == L"XCGUI.dll" || file.relativePath == L"data\\servers.dat";
    });
    ASSERT_NE(first, m_manifest.files.end());
    EXPECT_EQ(problem.relativePath, first->relativePath);
    EXPECT_EQ(problem.kind,
              first->relativePath == L"XCGUI.dll" ? PayloadProblemKind::Missing : PayloadProblemKind::Different);
}

// A file another program holds open for writing cannot be vouched for.
TEST_F(PackageFaultTest, AFileOpenForWritingIsUnreadable) {
    const std::wstring path = Ventaro() + L"\\TavrinIP.exe";
    // Opened for writing with read and write sharing. The expected ERROR_SHARING_VIOLATION shows
    // that the check's own open refuses to share writing while this handle is open, which lasts
    // until the test ends.
    CUniqueFileHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer);
    CPayloadProblem problem;
    std::vector<std::wstring> extras;
    ASSERT_EQ(CheckPackageAgainstManifest(Ventaro(), m_manifest, problem, extras, nullptr), PayloadCheck::Damaged);
    EXPECT_EQ(problem.kind, PayloadProblemKind::Unreadable);
    EXPECT_EQ(problem.error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_NE(DamagedPackageMessage(problem).find(L"原因"), std::wstring::npos);
}

TEST_F(PackageFaultTest, AStopRequestEndsTheCheckWithoutAVerdict) {
    Apply(Fault::RemoveFile, Ventaro() + L"\\TavrinIP.exe");
    CCopyControl progress;
    // The stop is requested before the call. So even with TavrinIP.exe removed the result is
    // Cancelled, no problem is named, extras keeps its entry and no file is counted.
    progress.RequestStop();
    CPayloadProblem problem;
    std::vector<std::wstring> extras{L"untouched"};
    EXPECT_EQ(CheckPackageAgainstManifest(Ventaro(), m_manifest, problem, extras, &progress), PayloadCheck::Cancelled);
    EXPECT_EQ(problem.kind, PayloadProblemKind::None);
    EXPECT_EQ(extras, std::vector<std::wstring>{L"untouched"});
    EXPECT_EQ(progress.doneFiles.load(), 0u);
}

// A folder of the package that is a link (a junction, or Wine's host link)
// to a folder elsewhere is named as extra and never entered: its files are
// not the package's.
TEST_F(PackageFaultTest, ALinkedFolderIsExtraAndNotEntered) {
    const std::wstring elsewhere = m_scratch.Path() + L"\\elsewhere";
    ASSERT_TRUE(WriteFileBytes(elsewhere + L"\\secret.txt", "not the package's"));
    // CreateFolderLink reports which kind of link it made; None means that no link was made.
    const LinkKind kind = CreateFolderLink(Ventaro() + L"\\data\\linked", elsewhere);
    ASSERT_NE(kind, LinkKind::None);
    CPayloadProblem problem;
    std::vector<std::wstring> extras;
    EXPECT_EQ(CheckPackageAgainstManifest(Ventaro(), m_manifest, problem, extras, nullptr), PayloadCheck::Ok)
        << LinkKindName(kind);
    // Only the link itself is extra; secret.txt behind it is never listed.
    EXPECT_EQ(extras, std::vector<std::wstring>{L"data\\linked"}) << LinkKindName(kind);
    RemoveTree(Ventaro() + L"\\data\\linked");
}

// A link at a listed file's path is refused even when what it points to has
// the right bytes: the package's files are checked as themselves.
TEST_F(PackageFaultTest, ALinkAtAFilesPathIsRefused) {
    const std::wstring program = Ventaro() + L"\\TavrinIP.exe";
    const std::wstring elsewhere = m_scratch.Path() + L"\\elsewhere\\TavrinIP.exe";
    // The link's target gets the same bytes, so the refusal with ERROR_CANT_ACCESS_FILE can only
    // come from the link itself, not from the content.
    ASSERT_TRUE(WriteFileBytes(elsewhere, ReadFileBytes(program)));
    ASSERT_TRUE(::DeleteFileW(program.c_str()));
    ASSERT_TRUE(MakeFileLink(program, elsewhere));
    CPayloadProblem problem;
    std::vector<std::wstring> extras;
    ASSERT_EQ(CheckPackageAgainstManifest(Ventaro(), m_manifest, problem, extras, nullptr), PayloadCheck::Damaged);
    EXPECT_EQ(problem.relativePath, L"TavrinIP.exe");
    EXPECT_EQ(problem.kind, PayloadProblemKind::Unreadable);
    EXPECT_EQ(problem.error, static_cast<DWORD>(ERROR_CANT_ACCESS_FILE));
    RemoveTree(program);
}

TEST_F(PackageFaultTest, AMissingProductFolderNamesTheFirstFile) {
    // With the whole folder gone, the first non-OEM entry is reported as Missing, since OEM
    // entries aren't required, and there is nothing to list as extra.
    RemoveTree(Ventaro());
    CPayloadProblem problem;
    std::vector<std::wstring> extras;
    ASSERT_EQ(CheckPackageAgainstManifest(Ventaro(), m_manifest, problem, extras, nullptr), PayloadCheck::Damaged);
    EXPECT_EQ(problem.kind, PayloadProblemKind::Missing);
    const auto first = std::find_if(m_manifest.files.begin(), m_manifest.files.end(),
                                    [](const CManifestFile& file) { return !file.oem; });
    ASSERT_NE(first, m_manifest.files.end());
    EXPECT_EQ(problem.relativePath, first->relativePath);
    EXPECT_TRUE(extras.empty());
}

}  // namespace
