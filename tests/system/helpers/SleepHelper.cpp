// Test helper: sleeps for the given milliseconds (default 60 s), then exits
// with code 7, so that a terminated copy (exit code 0) is told apart.
#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
    const unsigned long milliseconds = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 60000;
    ::Sleep(milliseconds);
    return 7;
}
