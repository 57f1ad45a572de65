// The windowless runs' service lookup and report; see WindowlessService.h.
#include "client/WindowlessService.h"

#include "client/ApiRequests.h"
#include "client/ClientState.h"
#include "client/ServiceProbe.h"
#include "client/ServiceStartup.h"
#include "system/DiagnosticLog.h"
#include "system/ProductFacts.h"

#include <string>

// Starts one lookup worker, a probe of the stored address or else the list worker, and keeps its
// handle; the window's messages then start the probes or, once an address answers, the machine
// report. Settlement is judged by polling the kept handles, and the report is awaited through its
// worker group.
bool CWindowlessService::Start(HWND window) noexcept {
    SetServiceMessageWindow(window);
    CUniqueHandle worker;
    try {
        std::wstring storedAddress;
        if (ReadStoredServiceAddress(storedAddress)) {
            // The address is captured by value, since the worker may outlive this frame.
            worker = StartWorkerThread([storedAddress] { RunServiceProbe(ClientState(), storedAddress); });
        } else {
            worker = StartWorkerThread([] { RunServiceListWorker(ClientState()); });
        }
        if (!worker) {
            LogDiagnostic(L"CreateThread failed: no service lookup\n");
            return false;
        }
        m_lookupWorkers.push_back(std::move(worker));
        return true;
    } catch (...) {
        LogDiagnostic(L"out of memory: no service lookup\n");
        return false;
    }
}

bool CWindowlessService::HandleMessage(UINT message) noexcept {
    if (message == kMsgGetWebsiteSuccess) {
        StartProbing(ClientState(), m_lookupWorkers);
        return true;
    }
    if (message == kMsgGetUrlSuccess) {
        // Set before the report starts, so LookupSettled turns true even while lookup workers
        // still run.
        m_bAnswered = true;
        StartMachineReport(&m_reports);
        return true;
    }
    return false;
}

bool CWindowlessService::LookupSettled() noexcept {
    return m_bAnswered || RunningLookupWorkers().empty();
}

std::vector<HANDLE> CWindowlessService::RunningLookupWorkers() noexcept {
    std::vector<HANDLE> running;
    try {
        for (const CUniqueHandle& worker : m_lookupWorkers)
            if (::WaitForSingleObject(worker.get(), 0) == WAIT_TIMEOUT) running.push_back(worker.get());
    } catch (...) {
        // A failed push_back reports nothing running, so LookupSettled may answer true.
        running.clear();
    }
    return running;
}

bool CWindowlessService::WaitForReport(DWORD timeoutMs) noexcept { return m_reports.WaitAll(timeoutMs); }
