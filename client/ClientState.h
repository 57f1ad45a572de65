// The one object that the service client's worker threads and the window's
// thread share: the chosen service base address, the first-come flag of the
// probes, the candidate address list and the window that receives the
// workers' messages. CServiceLookup owns it and shares it with each worker it
// starts, so that a worker still running when the program ends never reads a
// freed state. Login fields exist for a signed-in user; nothing in the setup
// programs fills them.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include "system/UniqueHandle.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Login fields read by the request signer. Set them (if at all) before any
// worker starts: they are read without a lock.
struct CLoginInfo {
    std::string unionId;
    std::string sessionId;
    std::string userId;
    std::string userName;
    bool loggedIn = false;
    // CURLOPT_COOKIEFILE/COOKIEJAR; empty keeps cookies inside each transfer.
    std::string cookieFile;
};

class CClientState {
public:
    CClientState() : CClientState(CLoginInfo()) {}
    explicit CClientState(CLoginInfo login)
        : m_login(std::move(login)), m_ending(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    CClientState(const CClientState&) = delete;
    CClientState& operator=(const CClientState&) = delete;

    const CLoginInfo& Login() const noexcept { return m_login; }

    // Service base address: empty until a probe has won. Locked.
    std::wstring BaseAddress() const;
    // True from construction and again once probing starts; cleared by the
    // probe that wins. Locked.
    bool IsAddressNotChosen() const;
    void MarkAddressNotChosen();
    // The probe's test-and-clear: when the flag is set, clears it, stores
    // `address` as the base address and returns true; otherwise changes
    // nothing and returns false. One step under the lock, so exactly one
    // probe of a round wins.
    bool ClaimBaseAddress(const std::wstring& address);

    // Candidate list: written by the list worker before it sends 2061, read
    // on the UI thread in the 2061 handler. Locked anyway (cheap), so that
    // a reader never sees a half-grown vector.
    void AppendCandidateAddress(std::wstring address);
    std::vector<std::wstring> CandidateAddresses() const;

    // Native handle of the window that receives 2056 and 2061 (null: the
    // sends go nowhere). Set once the main window exists.
    void SetMessageWindow(HWND window) noexcept { m_hMessageWindow.store(window); }
    HWND MessageWindow() const noexcept { return m_hMessageWindow.load(); }

    // The program is ending: nobody waits for a new answer any more, so the
    // workers stop probing and cut their pauses short instead of keeping the
    // process alive for nothing.
    void BeginEnding() noexcept;
    bool IsEnding() const noexcept { return m_bEnding.load(); }
    // Pauses `ms`, or less once the program is ending. False when it is.
    bool PauseUnlessEnding(DWORD ms) const noexcept;

private:
    const CLoginInfo m_login;
    mutable std::mutex m_lock;
    std::wstring m_strBaseAddress;
    bool m_bAddressNotChosen = true;
    std::vector<std::wstring> m_candidateAddresses;
    std::atomic<HWND> m_hMessageWindow{nullptr};
    std::atomic<bool> m_bEnding{false};
    CUniqueHandle m_ending;  // manual-reset, unnamed: set by BeginEnding
};
