// A hidden window that stands in for a program's main window in tests: it
// receives the messages the service client's workers send (2056, 2061),
// counts them, optionally runs a handler, and pumps messages on request.
// Create, pump and destroy it on one thread (the test's main thread).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <functional>
#include <map>

class CMessageSink {
public:
    CMessageSink();
    ~CMessageSink();
    CMessageSink(const CMessageSink&) = delete;
    CMessageSink& operator=(const CMessageSink&) = delete;

    HWND Handle() const { return m_hWindow; }
    // Runs for every message in [WM_USER, 0x7FFF] before it is counted (on
    // the sink's thread, like a program's message handler).
    void OnMessage(std::function<void(UINT)> handler) { m_handler = std::move(handler); }
    int Count(UINT message) const;
    // Pumps messages until `done` holds or `timeoutMs` passed; returns `done`'s
    // last result.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    HWND m_hWindow = nullptr;
    std::function<void(UINT)> m_handler;
    std::map<UINT, int> m_counts;
};
