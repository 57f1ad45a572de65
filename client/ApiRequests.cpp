// The client log and update check requests; see ApiRequests.h.
#include "client/ApiRequests.h"

#include "client/ClientState.h"
#include "client/JsonDocument.h"
#include "client/ServiceConstants.h"
#include "client/TextConversion.h"
#include "system/DiagnosticLog.h"
#include "system/MachineIdentity.h"
#include "system/ProgramIdentity.h"
#include "system/WorkerThread.h"

#include <exception>

// The client number is widened only up to its first NUL, so any bytes after an embedded NUL are
// not posted.
std::vector<_PostParam> ClientLogFields(const std::string& clientNum) {
    return {
        {L"client_num", AnsiToWideUntilNul(clientNum)},
        {L"type", ProgramIdentity().reportType},
    };
}

std::vector<_PostParam> CheckUpdateFields(const std::wstring& type, const std::wstring& oem,
                                          const std::wstring& sn, const std::wstring& info) {
    // Fields are posted in this order; version comes from the running program's identity, and
    // platform is always "pc".
    std::vector<_PostParam> fields = {
        {L"type", type},
        {L"version", ProgramIdentity().clientVersionWide},
        {L"platform", L"pc"},
        {L"oem", oem},
        {L"sn", sn},
    };
    // An empty info is left out entirely, while an empty oem or sn is still posted as an empty
    // field.
    if (!info.empty()) fields.push_back({L"info", info});
    return fields;
}

std::string SendClientLog(const CClientState& state, const std::string& clientNum) noexcept {
    try {
        const std::wstring baseAddress = state.BaseAddress();
        // An empty address yields the same empty body that callers already treat as no answer, so
        // they need no separate check.
        if (baseAddress.empty()) return std::string();
        return PostSigned(state, ClientLogFields(clientNum), baseAddress + kClientLogPath);
    } catch (const std::exception&) {
        return std::string();
    }
}

std::string CheckUpdate(const CClientState& state, const std::wstring& baseAddress, const std::wstring& type,
                        const std::wstring& oem, const std::wstring& sn, const std::wstring& info) noexcept {
    try {
        // There is no empty-address check here: the caller supplies the address to post to (the
        // candidate being probed), not the state's chosen one.
        return PostSigned(state, CheckUpdateFields(type, oem, sn, info), baseAddress + kCheckUpdatePath);
    } catch (const std::exception&) {
        return std::string();
    }
}

std::string SendMachineReport(const CClientState& state, std::wstring& macText) noexcept {
    try {
        // Zeroed: GetMacText leaves the buffer untouched when the adapter
        // query fails, and the report then carries an empty client_num.
        char clientNum[kMacTextBufferBytes] = {};
        GetMacText(clientNum, macText);
        // Forcing a terminator in the last byte keeps the std::string built from this array for
        // SendClientLog within the buffer, even when GetMacText fills it completely.
        clientNum[sizeof(clientNum) - 1] = '\0';
        // Whatever the service answers changes nothing here.
        return SendClientLog(state, clientNum);
    } catch (const std::exception&) {
        return std::string();
    }
}

bool StartMachineReport(const std::shared_ptr<const CClientState>& state, CWorkerGroup& group) noexcept {
    try {
        // Checked before a thread is spent on it; SendClientLog checks again.
        if (!state || state->BaseAddress().empty()) return false;
        // The lambda copies the shared_ptr, so the state stays alive for as long as the worker
        // runs, even after the caller and its window are gone.
        return group.Start([state] {
            std::wstring macText;
            // An empty body, whether from a failed send or an empty reply, is logged as no answer.
            const bool answered = !SendMachineReport(*state, macText).empty();
            // A failure while building or writing the log line is swallowed here, so no exception
            // leaves the worker's body.
            try {
                const wchar_t* what = ProgramIdentity().reportName;
                AppendToDiagnosticLog(std::wstring(what) + L" to " + state->BaseAddress() +
                                      (answered ? L" was answered" : L" got no answer"));
            } catch (...) {
            }
        });
    } catch (const std::exception&) {
        return false;
    }
}
