// The uninstall entry and the two HKCU string routines, on scratch keys below
// HKEY_CURRENT_USER that TearDown removes.
#include "installer/Registration.h"
#include "resources/ProductInfo.h"

#include "system/UniqueHandle.h"
#include "tests/installer/InstallTestSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ShortcutFiles.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace installtest;
using namespace testsupport;

// Each test gets its own key below HKCU\Software\TavrinSetupTests, named from the process id and
// the test name, so concurrent runs and separate tests never share values.
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // For example, process 4242 running ReinstallReplacesTheValues uses
        // "Software\TavrinSetupTests\Registration-4242-ReinstallReplacesTheValues".
        m_strKey = L"Software\\TavrinSetupTests\\Registration-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                   Widen(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The key is deleted before use so that values left by an earlier run with the same name
        // cannot leak into this test.
        DeleteKeyTree(HKEY_CURRENT_USER, m_strKey);
    }
    void TearDown() override { DeleteKeyTree(HKEY_CURRENT_USER, m_strKey); }

    // Stores raw bytes of any type, as another program could have left them.
    void StoreRaw(const std::wstring& name, DWORD type, const void* data, DWORD bytes) {
        CUniqueRegKey key;
        // Writing through RegSetValueExW directly bypasses RegSetString. Tests can then plant
        // wrong types, missing NULs or odd byte counts. A failed ASSERT here only returns from the
        // helper, not from the test.
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, m_strKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                    key.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(::RegSetValueExW(key.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes),
                  ERROR_SUCCESS);
    }

    std::wstring m_strKey;
};

TEST_F(RegistrationTest, UninstallEntryCarriesEveryValue) {
    CUninstallEntry entry;
    entry.productFolder = L"C:\\Program Files (x86)\\Ventaro\\";
    entry.estimatedSizeKb = 1234;
    entry.installTime = 1734000000;  // 2024-12-12 10:40 UTC
    // Preset so the test can tell that a successful registration leaves the failure name
    // untouched.
    std::wstring failed = L"untouched";
    // The last two arguments choose the root key and subkey, which directs the entry at the
    // scratch key.
    ASSERT_EQ(RegisterUninstallEntry(entry, &failed, HKEY_CURRENT_USER, m_strKey.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(failed, L"untouched");

    // Every expected path comes from productFolder. UninstallString is the quoted folder plus
    // UnInstall.exe, DisplayIcon is the folder plus TavrinIP.exe, and the quiet form adds " /S".
    struct {
        const wchar_t* name;
        const wchar_t* value;
    } const strings[] = {
        {L"UninstallString", L"\"C:\\Program Files (x86)\\Ventaro\\UnInstall.exe\""},
        {L"DisplayName", L"TavrinIP"},
        {L"DisplayIcon", L"C:\\Program Files (x86)\\Ventaro\\TavrinIP.exe"},
        {L"DisplayVersion", L"" TAVRIN_VERSION_TEXT},
        {L"Publisher", L"Tavrin Network"},
        {L"InstallLocation", L"C:\\Program Files (x86)\\Ventaro\\"},
        {L"QuietUninstallString", L"\"C:\\Program Files (x86)\\Ventaro\\UnInstall.exe\" /S"},
    };
    for (const auto& expected : strings) {
        std::wstring value;
        ASSERT_TRUE(ReadRegString(HKEY_CURRENT_USER, m_strKey, expected.name, value)) << expected.name;
        EXPECT_EQ(value, expected.value) << expected.name;
    }
    std::wstring date;
    ASSERT_TRUE(ReadRegString(HKEY_CURRENT_USER, m_strKey, L"InstallDate", date));
    // The date is compared with LocalDate of the same time. The length check pins the format to 8
    // characters on its own.
    EXPECT_EQ(date, LocalDate(entry.installTime));
    EXPECT_EQ(date.size(), 8u);

    struct {
        const wchar_t* name;
        DWORD value;
    } const dwords[] = {{L"EstimatedSize", 1234}, {L"NoModify", 1}, {L"NoRepair", 1}};
    for (const auto& expected : dwords) {
        DWORD value = 0;
        ASSERT_TRUE(ReadRegDword(HKEY_CURRENT_USER, m_strKey, expected.name, value)) << expected.name;
        EXPECT_EQ(value, expected.value) << expected.name;
    }
}

TEST_F(RegistrationTest, ReinstallReplacesTheValues) {
    CUninstallEntry first;
    first.productFolder = L"C:\\One\\Ventaro\\";
    ASSERT_EQ(RegisterUninstallEntry(first, nullptr, HKEY_CURRENT_USER, m_strKey.c_str()), ERROR_SUCCESS);
    CUninstallEntry second;
    second.productFolder = L"D:\\Two\\Ventaro\\";
    second.estimatedSizeKb = 7;
    // Registering again at the same key overwrites the values. Nothing from the first folder may
    // remain in UninstallString.
    ASSERT_EQ(RegisterUninstallEntry(second, nullptr, HKEY_CURRENT_USER, m_strKey.c_str()), ERROR_SUCCESS);
    std::wstring value;
    ASSERT_TRUE(ReadRegString(HKEY_CURRENT_USER, m_strKey, L"UninstallString", value));
    EXPECT_EQ(value, L"\"D:\\Two\\Ventaro\\UnInstall.exe\"");
    DWORD size = 0;
    ASSERT_TRUE(ReadRegDword(HKEY_CURRENT_USER, m_strKey, L"EstimatedSize", size));
    EXPECT_EQ(size, 7u);
}

TEST_F(RegistrationTest, UnusableRootIsReportedWithItsCode) {
    // A closed key handle: the entry cannot be created below it.
    CUniqueRegKey closed;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, m_strKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                closed.put(), nullptr),
              ERROR_SUCCESS);
    // The handle value is kept after the key is closed, so it is stale when passed as the root and
    // the create call below it must fail.
    const HKEY stale = closed.get();
    closed.reset();
    CUninstallEntry entry;
    entry.productFolder = L"C:\\X\\Ventaro\\";
    std::wstring failed;
    const LSTATUS result = RegisterUninstallEntry(entry, &failed, stale, L"Entry");
    EXPECT_NE(result, ERROR_SUCCESS);
    // On failure, the name reported is the subkey that was passed in.
    EXPECT_EQ(failed, L"Entry");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, m_strKey + L"\\Entry"));
}

TEST(RegistryFailureText, NamesTheCode) {
    // The text is a fixed prefix followed by the code in decimal, as both codes show.
    EXPECT_EQ(RegistryFailureText(5), L"注册表写入失败:5");
    EXPECT_EQ(RegistryFailureText(1021), L"注册表写入失败:1021");
}

TEST_F(RegistrationTest, SetStringThenGetStringRoundTrips) {
    // RegSetString and RegGetString take only a subkey path. The raw read from HKEY_CURRENT_USER
    // shows that this is where they write.
    ASSERT_TRUE(RegSetString(m_strKey, L"InstallPlace", L"D:\\安装测试\\Games"));
    EXPECT_EQ(RegGetString(m_strKey, L"InstallPlace"), L"D:\\安装测试\\Games");
    std::wstring raw;
    ASSERT_TRUE(ReadRegString(HKEY_CURRENT_USER, m_strKey, L"InstallPlace", raw));
    EXPECT_EQ(raw, L"D:\\安装测试\\Games");
    // An empty value is a value too.
    ASSERT_TRUE(RegSetString(m_strKey, L"Empty", L""));
    EXPECT_EQ(RegGetString(m_strKey, L"Empty"), L"");
}

TEST_F(RegistrationTest, GetStringOfMissingKeyOrValueIsEmpty) {
    // A missing key and a missing value under an existing key both give an empty string. There is
    // no separate error signal, so an empty result cannot be told apart from a stored empty value.
    EXPECT_EQ(RegGetString(m_strKey + L"\\missing", L"InstallPlace"), L"");
    ASSERT_TRUE(RegSetString(m_strKey, L"other", L"x"));
    EXPECT_EQ(RegGetString(m_strKey, L"InstallPlace"), L"");
}

TEST_F(RegistrationTest, GetStringRefusesOtherTypes) {
    const DWORD number = 0x00430044;  // would read as the text "DC" if taken as UTF-16
    StoreRaw(L"Number", REG_DWORD, &number, sizeof(number));
    // A DWORD and binary data are refused even when their bytes could be read as text.
    EXPECT_EQ(RegGetString(m_strKey, L"Number"), L"");
    const wchar_t binary[] = L"D:\\bin";
    StoreRaw(L"Binary", REG_BINARY, binary, sizeof(binary));
    EXPECT_EQ(RegGetString(m_strKey, L"Binary"), L"");
    const wchar_t expandable[] = L"%SystemDrive%\\Games";
    StoreRaw(L"Expandable", REG_EXPAND_SZ, expandable, sizeof(expandable));
    // REG_EXPAND_SZ is accepted, and the variable stays unexpanded.
    EXPECT_EQ(RegGetString(m_strKey, L"Expandable"), L"%SystemDrive%\\Games");
}

TEST_F(RegistrationTest, GetStringReadsUpToTheBufferAndNoFurther) {
    // 1023 units and the NUL fill the 2048-byte buffer exactly.
    const std::wstring fits(1023, L'f');
    ASSERT_TRUE(RegSetString(m_strKey, L"Fits", fits));
    EXPECT_EQ(RegGetString(m_strKey, L"Fits"), fits);
    // Longer values cannot be read at all.
    ASSERT_TRUE(RegSetString(m_strKey, L"TooLong", std::wstring(1024, L't')));
    EXPECT_EQ(RegGetString(m_strKey, L"TooLong"), L"");
    ASSERT_TRUE(RegSetString(m_strKey, L"FarTooLong", std::wstring(5000, L'x')));
    EXPECT_EQ(RegGetString(m_strKey, L"FarTooLong"), L"");
    // Stored without a NUL: the result stops at the data's end.
    const std::wstring unterminated(1000, L'u');
    // 2000 bytes are exactly 1000 units with no NUL, so the length comes from the data size.
    StoreRaw(L"Unterminated", REG_SZ, unterminated.data(), 2000);
    EXPECT_EQ(RegGetString(m_strKey, L"Unterminated"), unterminated);
    // 1024 units without a NUL fill the query's 2048 bytes with no terminator:
    // Windows hands them over as they are, Wine refuses them for want of room
    // for a NUL; either way nothing beyond them is read.
    const std::wstring full(1024, L'w');
    StoreRaw(L"Full", REG_SZ, full.data(), 2048);
    const std::wstring read = RegGetString(m_strKey, L"Full");
    EXPECT_TRUE(read.empty() || read == full) << read.size();
    // An odd number of bytes without a NUL.
    const char odd[] = {'A', 0, 'B', 0, 'C'};
    StoreRaw(L"Odd", REG_SZ, odd, sizeof(odd));
    // Five bytes give two whole units, 'A' and 'B'. The stray fifth byte is dropped.
    EXPECT_EQ(RegGetString(m_strKey, L"Odd"), L"AB");
}

TEST_F(RegistrationTest, GetStringStopsAtTheFirstNul) {
    const wchar_t twoParts[] = L"C:\\One\0C:\\Two";
    // sizeof covers both parts and the final NUL: 6 + 1 + 6 + 1 = 14 units, which is 28 bytes.
    StoreRaw(L"TwoParts", REG_SZ, twoParts, sizeof(twoParts));
    EXPECT_EQ(RegGetString(m_strKey, L"TwoParts"), L"C:\\One");
}

}  // namespace
