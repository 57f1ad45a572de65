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

std::vector<_PostParam> ClientLogFields(const std::string& clientNum) {
    return {
        {L"client_num", AnsiToWideUntilNul(clientNum)},
        {L"type", ProgramIdentity().reportType},
    };
}

std::vector<_PostParam> CheckUpdateFields(const std::wstring& type, const std::wstring& oem,
                                          const std::wstring& sn, const std::wstring& info) {
    std::vector<_PostParam> fields = {
        {L"type", type},
        {L"version", ProgramIdentity().clientVersionWide},
        {L"platform", L"pc"},
        {L"oem", oem},
        {L"sn", sn},
    };
    if (!info.empty()) fields.push_back({L"info", info});
    return fields;
}

std::string SendClientLog(const CClientState& state, const std::string& clientNum) noexcept {
    try {
        const std::wstring baseAddress = state.BaseAddress();
        if (baseAddress.empty()) return std::string();
        return PostSigned(state, ClientLogFields(clientNum), baseAddress + kClientLogPath);
    } catch (const std::exception&) {
        return std::string();
    }
}

std::string SendClientLog(const std::string& clientNum) noexcept { return SendClientLog(ClientState(), clientNum); }

std::string CheckUpdate(const CClientState& state, const std::wstring& baseAddress, const std::wstring& type,
                        const std::wstring& oem, const std::wstring& sn, const std::wstring& info) noexcept {
    try {
        return PostSigned(state, CheckUpdateFields(type, oem, sn, info), baseAddress + kCheckUpdatePath);
    } catch (const std::exception&) {
        return std::string();
    }
}

std::string CheckUpdate(const std::wstring& baseAddress, const std::wstring& type, const std::wstring& oem,
                        const std::wstring& sn, const std::wstring& info) noexcept {
    return CheckUpdate(ClientState(), baseAddress, type, oem, sn, info);
}

std::string SendMachineReport(std::wstring& macTextMember) noexcept {
    try {
        // Zeroed: GetMacText leaves the buffer untouched when the adapter
        // query fails, and the report then carries an empty client_num.
        char macText[kMacTextBufferBytes] = {};
        GetMacText(macText, macTextMember);
        macText[sizeof(macText) - 1] = '\0';
        // Whatever the service answers changes nothing here.
        return SendClientLog(macText);
    } catch (const std::exception&) {
        return std::string();
    }
}

bool StartMachineReport(CWorkerGroup* group) noexcept {
    // Checked before a thread is spent on it; SendClientLog checks again.
    try {
        if (ClientState().BaseAddress().empty()) return false;
    } catch (const std::exception&) {
        return false;
    }
    auto report = [] {
        std::wstring macText;
        const bool answered = !SendMachineReport(macText).empty();
        try {
            const wchar_t* what = ProgramIdentity().reportName;
            AppendToDiagnosticLog(std::wstring(what) + L" to " + ClientState().BaseAddress() +
                                  (answered ? L" was answered" : L" got no answer"));
        } catch (...) {
        }
    };
    if (group != nullptr) return group->Start(report);
    return StartWorkerThread(report).valid();
}
