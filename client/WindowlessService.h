// The service lookup and the machine report of a setup run that shows no
// window (the silent install and removal): the same workers, messages and
// report as the wizards', received by a message-only window instead of the
// main window, with every worker's handle kept so that the run can wait for
// them, bounded, before it ends.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "system/UniqueHandle.h"
#include "system/WorkerThread.h"

#include <vector>

class CWindowlessService {
public:
    CWindowlessService() = default;
    CWindowlessService(const CWindowlessService&) = delete;
    CWindowlessService& operator=(const CWindowlessService&) = delete;

    // Makes `window` the receiver of 2061 and 2056 and starts the lookup as
    // the wizards do: a probe of the stored address when one is stored, else
    // the list worker. False, after a log line, when no worker could start
    // (the run goes on without a report). The window's thread.
    bool Start(HWND window) noexcept;

    // For the window's procedure: 2061 starts the probes of the list, 2056
    // the machine report (on a worker kept here). True when `message` was
    // one of them. The window's thread.
    bool HandleMessage(UINT message) noexcept;

    // True when nothing more will be sent: an address answered and the
    // report has been started, or every lookup worker has ended without one.
    bool LookupSettled() noexcept;

    // The lookup workers still running, for PumpMessagesUntil.
    std::vector<HANDLE> RunningLookupWorkers() noexcept;

    // Waits for the report, at most `timeoutMs`. True when it ended (or none
    // was started).
    bool WaitForReport(DWORD timeoutMs) noexcept;

private:
    std::vector<CUniqueHandle> m_lookupWorkers;
    CWorkerGroup m_reports;
    bool m_bAnswered = false;
};
