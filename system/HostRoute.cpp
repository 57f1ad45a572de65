// The IPv4 text test and the host route through the default gateway.
#include "system/AnsiText.h"
#include "system/RouteRepair.h"
#include "system/SystemTool.h"

#include <regex>

bool IsIPv4Text(const std::string& text) noexcept {
    try {
        static const std::regex kIPv4(
            "((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])\\.){3}"
            "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9][0-9]|[0-9])");
        return std::regex_match(text, kIPv4);
    } catch (...) {
        return false;
    }
}

int AddHostRoute(const std::string& destination) noexcept {
    // The destination goes into a command line: only a plain address may.
    if (!IsIPv4Text(destination)) return 0;
    try {
        const std::string gateway = ChooseRouteGateway(RunSystemToolCapture(L"route", L"print 0.0.0.0"));
        std::wstring arguments;
        if (AnsiToWide("add " + destination + " " + gateway, arguments)) {
            CToolStart how;
            how.failureFormat = " derroreco:%d/n";
            StartSystemTool(L"route", arguments, how);
        }
    } catch (...) {
        // Out of memory: the route stays as it is, as when route cannot run.
    }
    return 0;
}
