// Loads the DLL named on its command line by name alone, with the default
// search (its own folder first), and exits with 0 when it loaded. The planted
// DLL tests run it beside the planted DLLs to show that the planting works
// under this Wine: what the setup refuses, an unguarded program takes.
#include <winsock2.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    return ::LoadLibraryW(argv[1]) ? 0 : 1;
}
