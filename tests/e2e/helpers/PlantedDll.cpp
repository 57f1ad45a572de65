// A DLL an attacker would plant beside the setup, copied under the names of
// the system DLLs the programs use (bcrypt.dll, version.dll, ...). When it is
// ever loaded, its DllMain leaves a marker "<its file name>-<process id>.txt"
// holding the loading program's path in the folder named by
// TAVRIN_PLANTED_MARKERS: the proof the tests look for.
#include "system/UniqueHandle.h"

#include <string>

// C linkage: the C runtime's entry calls "DllMain" by that name. A C++ name
// would be left aside for the runtime's own empty DllMain, and the marker
// would never be written.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t folder[MAX_PATH] = {};
    const DWORD folderLength = ::GetEnvironmentVariableW(L"TAVRIN_PLANTED_MARKERS", folder, MAX_PATH);
    if (folderLength == 0 || folderLength >= MAX_PATH) return TRUE;
    wchar_t self[MAX_PATH] = {};
    const DWORD selfLength = ::GetModuleFileNameW(instance, self, MAX_PATH);
    std::wstring name(self, selfLength);
    name = name.substr(name.find_last_of(L'\\') + 1);
    wchar_t program[MAX_PATH] = {};
    const DWORD programLength = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    const std::wstring marker =
        std::wstring(folder, folderLength) + L"\\" + name + L"-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
    CUniqueFileHandle file(::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file) ::WriteFile(file.get(), program, programLength * sizeof(wchar_t), &written, nullptr);
    return TRUE;
}
