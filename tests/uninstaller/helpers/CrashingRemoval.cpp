// Runs the removal of the product folder given as its first argument and
// ends its own process on the spot just before step number argv[2] (1 is the
// first): what a kill at that point leaves. Exit code 9 is the crash, 0 a
// removal that ran to its end.
#include "system/ProgramIdentity.h"
#include "system/UniqueHandle.h"
#include "uninstaller/ProductRemoval.h"

#include <cstdio>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: CrashingRemoval <product folder> <step>\n", stderr);
        return 2;
    }
    SetProgramIdentity(kUninstallerIdentity);
    CComScope com(COINIT_APARTMENTTHREADED);
    const long crashBefore = std::wcstol(argv[2], nullptr, 10);
    long step = 0;
    RemoveProduct(argv[1], {}, [&](const std::wstring&) {
        if (++step == crashBefore) ::TerminateProcess(::GetCurrentProcess(), 9);
    });
    return 0;
}
