// The two API requests of the setup programs: the machine report
// ("api/client/client_log") and the update check ("api/client/check_update")
// that serves as the reachability test of a candidate service address.
#pragma once

#include "client/SignedRequest.h"

#include <memory>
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
// the state's lock). While no address has been chosen nothing is sent and
// the body is empty: the bare API path would make libcurl look up a host
// named "api" and hand the signed report to whatever machine answers to it.
// Returns the response body. Blocking, any thread.
std::string SendClientLog(const CClientState& state, const std::string& clientNum) noexcept;

// Posts the update check to baseAddress + "api/client/check_update".
std::string CheckUpdate(const CClientState& state, const std::wstring& baseAddress, const std::wstring& type,
                        const std::wstring& oem, const std::wstring& sn, const std::wstring& info) noexcept;

// The report both programs send (ReportInstall / ReportUninstall): reads the
// MAC text (its wide form goes to `macText`; when the adapter cannot be read,
// an empty client_num is sent) and sends the client log to the state's base
// address; nothing depends on the answer. Blocking, any thread (GetMacText
// keeps no shared buffer). Returns the body.
std::string SendMachineReport(const CClientState& state, std::wstring& macText) noexcept;

class CWorkerGroup;

// The report as the windows send it: on a worker of `group`, so that a slow
// or silent service never holds the window, and so that the program can let
// it finish after its window is gone. The worker holds its share of `state`.
// Nothing is started while no service address has been chosen (see
// SendClientLog). True when a report worker started. The thread that owns
// `group`.
bool StartMachineReport(const std::shared_ptr<const CClientState>& state, CWorkerGroup& group) noexcept;
