// Test helper: writes given bytes to standard output or standard error. Each
// argument "out:<hex>" or "err:<hex>" is written with one WriteFile call, so
// the bytes (NUL bytes included) reach the pipe in one piece.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') return digit - '0';
    if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        DWORD stream = 0;
        if (std::strncmp(argument, "out:", 4) == 0) stream = STD_OUTPUT_HANDLE;
        if (std::strncmp(argument, "err:", 4) == 0) stream = STD_ERROR_HANDLE;
        if (stream == 0) return 2;
        std::string bytes;
        for (const char* digit = argument + 4; digit[0] != '\0' && digit[1] != '\0'; digit += 2) {
            const int high = HexValue(digit[0]);
            const int low = HexValue(digit[1]);
            if (high < 0 || low < 0) return 2;
            bytes.push_back(static_cast<char>(high * 16 + low));
        }
        DWORD written = 0;
        if (!bytes.empty() &&
            !::WriteFile(::GetStdHandle(stream), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
            return 3;
        }
    }
    return 0;
}
