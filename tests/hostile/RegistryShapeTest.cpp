// Registry values of the wrong shape, fed to every routine that reads one:
// the stored service address ("url", both programs), the remembered install
// folder ("InstallPlace", installer) and the uninstall command (uninstaller).
// DWORDs, binary data without NUL, odd byte counts, values exactly as long as
// the read buffer without terminator, longer ones, and random shapes: each
// read gives terminated text of the allowed length, or none, and the heap
// buffers sit against guard pages so a read past them faults.
#include "client/ServiceStartup.h"
#include "system/UniqueHandle.h"
#include "tests/hostile/GuardedHeap.h"
#include "tests/support/StoredUrlScope.h"
#include "tests/support/TestRegistry.h"

#include "installer/Registration.h"
#include "uninstaller/ProductFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kUrlBufferBytes = 520;         // 260 units offered to the query
constexpr size_t kInstallPlaceBufferBytes = 2048;  // 1024 units

struct CShape {
    const char* name;
    DWORD type;
    std::string data;
};

std::string Repeat(const std::string& unit, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += unit;
    return text;
}

// n UTF-16 units of "a" (0x0061), no terminator.
std::string Units(size_t n) { return Repeat(std::string("a\0", 2), n); }

// The fixed shapes the readers must survive.
std::vector<CShape> FixedShapes() {
    const std::string dword("\x41\x00\x42\x00", 4);
    return {
        {"DWORD", REG_DWORD, dword},
        {"DWORD of zero", REG_DWORD, std::string(4, '\0')},
        {"QWORD", REG_QWORD, std::string("\x41\x00\x42\x00\x43\x00\x44\x00", 8)},
        {"binary without NUL", REG_BINARY, "http://bin.example/"},
        {"binary of odd length", REG_BINARY, std::string("h\0t\0t\0p", 7)},
        {"text of odd length", REG_SZ, std::string("h\0t\0t\0p", 7)},
        {"text of one byte", REG_SZ, "x"},
        {"text of no bytes", REG_SZ, std::string()},
        {"text with embedded NUL", REG_SZ, std::string("a\0b\0\0\0c\0d\0", 10)},
        {"text of 259 units, no NUL", REG_SZ, Units(259)},
        {"text filling the url buffer, no NUL", REG_SZ, Units(260)},
        {"text filling the url buffer and one byte", REG_SZ, Units(260) + "b"},
        {"text one unit past the url buffer", REG_SZ, Units(261)},
        {"text filling the InstallPlace buffer, no NUL", REG_SZ, Units(1024)},
        {"text one byte past the InstallPlace buffer", REG_SZ, Units(1024) + "b"},
        {"text far past every buffer", REG_EXPAND_SZ, Units(40000) + std::string(2, '\0')},
        {"multi-string", REG_MULTI_SZ, std::string("a\0\0\0b\0\0\0\0\0", 10)},
        {"none type with text", REG_NONE, std::string("z\0z\0", 4)},
        {"expand text without NUL", REG_EXPAND_SZ, Units(7)},
    };
}

// What a reader whose zero-filled buffer holds `bufferBytes` (and one spare
// zero unit) must give: nothing when the data does not fit, else the data
// read as UTF-16 (an odd last byte as a unit of its own) up to the first NUL.
std::optional<std::wstring> ExpectedText(const std::string& data, size_t bufferBytes) {
    if (data.size() > bufferBytes) return std::nullopt;
    std::wstring text;
    for (size_t i = 0; i < data.size(); i += 2) {
        const unsigned low = static_cast<unsigned char>(data[i]);
        const unsigned high = i + 1 < data.size() ? static_cast<unsigned char>(data[i + 1]) : 0;
        const wchar_t unit = static_cast<wchar_t>(low | (high << 8));
        if (unit == L'\0') break;
        text += unit;
    }
    return text;
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// The bytes to hand to RegSetValueExW for `data`. For text types the system
// adds a terminator the caller "forgot" when the unit right after the data is
// NUL (it reads past the given size); non-zero bytes there keep the value
// exactly as long as the shape says.
std::vector<BYTE> ValueBytes(const std::string& data) {
    std::vector<BYTE> bytes(data.begin(), data.end());
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
    return bytes;
}

// Size of the stored value in bytes, or -1.
long StoredSize(HKEY root, const std::wstring& subkey, const wchar_t* name) {
    CUniqueRegKey key;
    if (::RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return -1;
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return -1;
    return static_cast<long>(size);
}

// A scratch key under HKCU (deleted with everything below it at the end)
// that stores a shape and checks that the registry kept its size.
class CScratchKey : public testsupport::CScratchRegKey {
public:
    CScratchKey() : CScratchRegKey(L"hostile") {}
    bool Set(const wchar_t* name, DWORD type, const std::string& data) {
        const std::vector<BYTE> bytes = ValueBytes(data);
        return SetRaw(name, type, bytes.data(), static_cast<DWORD>(data.size())) &&
               StoredSize(HKEY_CURRENT_USER, Path(), name) == static_cast<long>(data.size());
    }
};

// Random shapes: lengths clustered at the buffer edges, bytes with and
// without NULs, any of the types.
std::vector<CShape> RandomShapes(unsigned count) {
    std::mt19937 random(0x5EEDu);
    const DWORD types[] = {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, REG_NONE};
    const size_t edges[] = {0, 1, 2, 3, 517, 518, 519, 520, 521, 522, 2045, 2046, 2047, 2048, 2049, 2050};
    std::vector<CShape> shapes;
    for (unsigned i = 0; i < count; ++i) {
        const size_t length = random() % 3 == 0 ? random() % 2100 : edges[random() % std::size(edges)];
        std::string data(length, '\0');
        const bool withNuls = random() % 2 == 0;
        for (char& c : data) {
            c = static_cast<char>(random() % 256);
            if (!withNuls && c == '\0') c = 'n';
        }
        shapes.push_back({"random", types[random() % std::size(types)], data});
    }
    return shapes;
}

}  // namespace

class RegistryShapes : public ::testing::Test {
protected:
    CStoredUrlScope m_url;
    CScratchKey m_scratch;
};

// HKCU "Software\tavrin" "url": read with any type into 520 bytes; a value
// that does not fit means none (the list is fetched instead).
TEST_F(RegistryShapes, StoredServiceAddressIsTerminatedTextOrNone) {
    std::vector<CShape> shapes = FixedShapes();
    for (const CShape& shape : RandomShapes(150)) shapes.push_back(shape);
    for (const CShape& shape : shapes) {
        SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(shape.data.size()) + " bytes, type " +
                     std::to_string(shape.type));
        const std::vector<BYTE> bytes = ValueBytes(shape.data);
        ASSERT_TRUE(m_url.SetRaw(shape.type, bytes.data(), static_cast<DWORD>(shape.data.size())));
        ASSERT_EQ(StoredSize(HKEY_CURRENT_USER, L"Software\\tavrin", L"url"), static_cast<long>(shape.data.size()));
        std::wstring address = L"untouched";
        const bool stored = ReadStoredServiceAddress(address);
        const std::optional<std::wstring> expected = ExpectedText(shape.data, kUrlBufferBytes);
        ASSERT_EQ(stored, expected.has_value());
        if (expected) {
            EXPECT_EQ(address, *expected);
            EXPECT_LE(address.size(), kUrlBufferBytes / 2);
        } else {
            EXPECT_EQ(address, L"untouched");
        }
    }
}

// "InstallPlace" through RegGetString: text types only, 2048 bytes at most;
// anything else gives the empty text (the default folder is proposed).
TEST_F(RegistryShapes, InstallPlaceIsTerminatedTextOrEmpty) {
    std::vector<CShape> shapes = FixedShapes();
    for (const CShape& shape : RandomShapes(150)) shapes.push_back(shape);
    for (const CShape& shape : shapes) {
        SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(shape.data.size()) + " bytes, type " +
                     std::to_string(shape.type));
        ASSERT_TRUE(m_scratch.Set(L"InstallPlace", shape.type, shape.data));
        std::wstring place;
        {
            CGuardedHeapScope guard;
            place = RegGetString(m_scratch.Path(), L"InstallPlace");
        }
        std::wstring expected;
        if (IsTextType(shape.type) && shape.data.size() <= kInstallPlaceBufferBytes) {
            // Whole units only: an odd last byte is not part of the text.
            expected = *ExpectedText(shape.data.substr(0, shape.data.size() / 2 * 2), kInstallPlaceBufferBytes);
        }
        EXPECT_EQ(place, expected);
    }
}

// The uninstall command read by the uninstaller (ReadRegistryText): text
// types only; the buffer is sized by the value, so any length fits that the
// reader accepts.
TEST_F(RegistryShapes, UninstallCommandIsTerminatedTextOrNone) {
    std::vector<CShape> shapes = FixedShapes();
    for (const CShape& shape : RandomShapes(150)) shapes.push_back(shape);
    for (const CShape& shape : shapes) {
        SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(shape.data.size()) + " bytes, type " +
                     std::to_string(shape.type));
        ASSERT_TRUE(m_scratch.Set(L"UninstallString", shape.type, shape.data));
        std::wstring command = L"untouched";
        bool read = false;
        {
            CGuardedHeapScope guard;
            read = ReadRegistryText(HKEY_CURRENT_USER, m_scratch.Path(), L"UninstallString", command);
        }
        const bool accepted = IsTextType(shape.type) && shape.data.size() <= 65536;
        ASSERT_EQ(read, accepted);
        if (accepted) {
            EXPECT_EQ(command, *ExpectedText(shape.data, shape.data.size()));
        } else {
            EXPECT_EQ(command, L"untouched");
        }
    }
}

