// Reading the service address kept from an earlier run (HKCU
// "Software\tavrin" value "url").
#include "client/ServiceStartup.h"
#include "tests/support/StoredUrlScope.h"

#include <gtest/gtest.h>

// Each test sets the stored value through m_scope and then reads it with ReadStoredServiceAddress;
// whenever the read returns false, the tests expect the caller's string to be left exactly as it
// was.
class StoredUrl : public ::testing::Test {
protected:
    CStoredUrlScope m_scope;
};

TEST_F(StoredUrl, MissingValueMeansNone) {
    ASSERT_TRUE(m_scope.Remove());
    std::wstring address = L"untouched";
    EXPECT_FALSE(ReadStoredServiceAddress(address));
    EXPECT_EQ(address, L"untouched");
}

TEST_F(StoredUrl, StoredTextIsRead) {
    ASSERT_TRUE(m_scope.SetString(L"http://api7.example/"));
    std::wstring address;
    ASSERT_TRUE(ReadStoredServiceAddress(address));
    EXPECT_EQ(address, L"http://api7.example/");
}

TEST_F(StoredUrl, EmptyStoredValueCountsAsStored) {
    ASSERT_TRUE(m_scope.SetString(L""));
    std::wstring address = L"untouched";
    ASSERT_TRUE(ReadStoredServiceAddress(address));
    EXPECT_EQ(address, L"");
}

// The read ends at the first NUL even though the stored data goes on past it, so only the text
// before "\0tail" comes back.
TEST_F(StoredUrl, TextStopsAtFirstNul) {
    const wchar_t data[] = L"http://a.example\0tail";
    ASSERT_TRUE(m_scope.SetRaw(REG_SZ, data, sizeof(data)));
    std::wstring address;
    ASSERT_TRUE(ReadStoredServiceAddress(address));
    EXPECT_EQ(address, L"http://a.example");
}

// 259 wide units plus the terminator make 520 bytes, the largest value that is read in full.
TEST_F(StoredUrl, LongestFittingValueIs259Units) {
    const std::wstring fits(259, L'a');
    ASSERT_TRUE(m_scope.SetString(fits));  // 520 bytes with the terminator
    std::wstring address;
    ASSERT_TRUE(ReadStoredServiceAddress(address));
    EXPECT_EQ(address, fits);
}

TEST_F(StoredUrl, ValueThatDoesNotFitMeansNone) {
    // 260 units need 522 bytes with the terminator, so the read fails and the argument stays
    // untouched; a value of 5000 units fails the same way rather than being cut short.
    ASSERT_TRUE(m_scope.SetString(std::wstring(260, L'a')));
    std::wstring address = L"untouched";
    EXPECT_FALSE(ReadStoredServiceAddress(address));
    EXPECT_EQ(address, L"untouched");
    ASSERT_TRUE(m_scope.SetString(std::wstring(5000, L'b')));
    EXPECT_FALSE(ReadStoredServiceAddress(address));
    EXPECT_EQ(address, L"untouched");
}

TEST_F(StoredUrl, FullBufferWithoutTerminatorStillGivesTerminatedText) {
    // 520 bytes of text and no terminator: the whole buffer is text.
    const std::wstring full(260, L'c');
    // 520 bytes with no terminator still give all 260 units, so the reader terminates the text
    // itself and does not depend on the stored data ending in a NUL.
    ASSERT_TRUE(m_scope.SetRaw(REG_BINARY, full.data(), 520));
    std::wstring address;
    ASSERT_TRUE(ReadStoredServiceAddress(address));
    EXPECT_EQ(address, full);
}

TEST_F(StoredUrl, NonStringTypesGiveTerminatedText) {
    // The value type is not checked: the four bytes of a REG_DWORD are taken as two wide units.
    const DWORD number = 0x00620061;  // the bytes of L"ab" without a terminator
    ASSERT_TRUE(m_scope.SetRaw(REG_DWORD, &number, sizeof(number)));
    std::wstring address;
    ASSERT_TRUE(ReadStoredServiceAddress(address));
    EXPECT_EQ(address, L"ab");

    // Three bytes are one and a half units, and the odd trailing byte still comes back as a unit
    // of its own, so the result is L"xy".
    const unsigned char oddBytes[] = {'x', 0, 'y'};  // one and a half units
    ASSERT_TRUE(m_scope.SetRaw(REG_BINARY, oddBytes, sizeof(oddBytes)));
    ASSERT_TRUE(ReadStoredServiceAddress(address));
    EXPECT_EQ(address, L"xy");
}
