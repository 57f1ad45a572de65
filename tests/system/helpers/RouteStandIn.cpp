// Test stand-in for the system's route tool, installed as route.exe in the
// test prefix's system folder: appends every command line it gets to the file
// named by TAVRIN_ROUTE_RECORD (UTF-8, one line each) and, for "route print",
// writes the bytes of the file named by TAVRIN_ROUTE_FIXTURE to standard output.
#include "tests/system/helpers/CommandLineRecord.h"

#include <cstring>
#include <string>

namespace {

using helpers::Environment;

void Record(const std::wstring& recordFile) {
    if (!recordFile.empty()) helpers::AppendCommandLine(recordFile);
}

void PrintFixture(const std::wstring& fixtureFile) {
    if (fixtureFile.empty()) return;
    CUniqueFileHandle file(::CreateFileW(fixtureFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    Record(Environment(L"TAVRIN_ROUTE_RECORD"));
    if (argc > 1 && std::strcmp(argv[1], "print") == 0) PrintFixture(Environment(L"TAVRIN_ROUTE_FIXTURE"));
    return 0;
}
