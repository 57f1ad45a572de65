// The two API requests of the setup programs: the machine report
// ("api/client/client_log") and the update check ("api/client/check_update")
// that serves as the reachability test of a candidate service address.
#pragma once

#include "client/SignedRequest.h"

#include <string>
#include <vector>

class CClientState;

// Fields of the machine report: client_num (the ANSI text through
// AnsiToWideUntilNul), then type ("1" installer, "3" uninstaller).
std::vector<_PostParam> ClientLogFields(const std::string& clientNum);

// Fields of the update check: type, version, platform, oem (sent even when
// empty), sn, and info only when it is not empty.
std::vector<_PostParam> CheckUpdateFields(const std::wstring& type, const std::wstring& oem,
                                          const std::wstring& sn, const std::wstring& info);

// Posts the machine report to the current service base address (read under
// the state's lock; an empty address posts to the bare API path, which
// fails). Returns the response body. Blocking, any thread.
std::string SendClientLog(const CClientState& state, const std::string& clientNum) noexcept;
std::string SendClientLog(const std::string& clientNum) noexcept;  // process-wide state

// Posts the update check to baseAddress + "api/client/check_update".
std::string CheckUpdate(const CClientState& state, const std::wstring& baseAddress, const std::wstring& type,
                        const std::wstring& oem, const std::wstring& sn, const std::wstring& info) noexcept;
std::string CheckUpdate(const std::wstring& baseAddress, const std::wstring& type, const std::wstring& oem,
                        const std::wstring& sn, const std::wstring& info) noexcept;

// The report both programs send (ReportInstall / ReportUninstall): reads the
// MAC text (its wide form goes to `macTextMember`, the window's m_strMacText;
// when the adapter cannot be read, an empty client_num is sent), sends the
// client log and checks the answer for JSON, whose outcome is dropped.
// Runs on the UI thread: GetMacText is not thread-safe. Returns the body.
std::string SendMachineReport(std::wstring& macTextMember) noexcept;
