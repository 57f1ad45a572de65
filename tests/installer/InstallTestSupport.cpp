// The product tree of the installer tests; see InstallTestSupport.h.
#include "tests/installer/InstallTestSupport.h"

#include "tests/support/TestFiles.h"

#include <algorithm>

namespace installtest {

using testsupport::WriteFileBytes;

void MakeProductTree(const std::wstring& source, const std::string& tag) {
    WriteFileBytes(source + L"\\TavrinIP.exe", "product program " + tag);
    WriteFileBytes(source + L"\\UnInstall.exe", "uninstaller " + tag);
    WriteFileBytes(source + L"\\Uninstall.bat", "@echo off\r\nrem " + tag + "\r\n");
    WriteFileBytes(source + L"\\nordecka.ini", "[oem]\r\nname=" + tag + "\r\n");
    WriteFileBytes(source + L"\\oem_file_name.ini", "[file]\r\nname=" + tag + "\r\n");
    WriteFileBytes(source + L"\\Install\\TavrinIP\\UnInstall.xml", "<layout tag=\"" + tag + "\"/>");
    WriteFileBytes(source + L"\\data\\lang\\zh-CN.txt", "lang " + tag);
    WriteFileBytes(source + L"\\.hidden", "hidden " + tag);
    WriteFileBytes(source + L"\\.cache\\state.txt", "cache " + tag);
    WriteFileBytes(source + L"\\data\\.config", "config " + tag);
}

std::vector<std::wstring> InstalledProductFiles() {
    std::vector<std::wstring> files = {
        L"Install\\TavrinIP\\UnInstall.xml", L"TavrinIP.exe", L"UnInstall.exe", L"Uninstall.bat",
        L"data\\lang\\zh-CN.txt", L"nordecka.ini", L"oem_file_name.ini",
    };
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace installtest
