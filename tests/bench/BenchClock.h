// Wall-clock seconds from the performance counter, for the benchmark programs.
#pragma once

#include <windows.h>

class CBenchClock {
public:
    CBenchClock() noexcept {
        ::QueryPerformanceFrequency(&m_frequency);
        Restart();
    }
    void Restart() noexcept { ::QueryPerformanceCounter(&m_start); }
    // Seconds since construction or the last Restart.
    double Seconds() const noexcept {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart - m_start.QuadPart) / static_cast<double>(m_frequency.QuadPart);
    }
    static LARGE_INTEGER Now() noexcept {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        return now;
    }

private:
    LARGE_INTEGER m_frequency{};
    LARGE_INTEGER m_start{};
};
