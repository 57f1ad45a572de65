// The state the service workers share; see ClientState.h.
#include "client/ClientState.h"

std::wstring CClientState::BaseAddress() const {
    std::lock_guard<std::mutex> guard(m_lock);
    // The copy is made under the lock, so the caller's string stays valid while a probe replaces
    // the address.
    return m_strBaseAddress;
}

bool CClientState::IsAddressNotChosen() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bAddressNotChosen;
}

void CClientState::MarkAddressNotChosen() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bAddressNotChosen = true;
}

bool CClientState::ClaimBaseAddress(const std::wstring& address) {
    std::lock_guard<std::mutex> guard(m_lock);
    // The test and the set happen under one lock; a probe that arrives after the winner sees the
    // flag cleared and leaves the address alone.
    if (!m_bAddressNotChosen) return false;
    m_strBaseAddress = address;
    m_bAddressNotChosen = false;
    return true;
}

void CClientState::AppendCandidateAddress(std::wstring address) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_candidateAddresses.push_back(std::move(address));
}

std::vector<std::wstring> CClientState::CandidateAddresses() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_candidateAddresses;
}

void CClientState::BeginEnding() noexcept {
    // The flag is stored before the event is set, so any waiter woken by the event, and any thread
    // that only polls IsEnding, sees true.
    m_bEnding.store(true);
    if (m_ending) ::SetEvent(m_ending.get());
}

bool CClientState::PauseUnlessEnding(DWORD ms) const noexcept {
    if (IsEnding()) return false;
    // When CreateEventW failed in the constructor there is no handle to wait on, so the whole
    // pause is slept and the flag is checked afterwards.
    if (!m_ending) {
        ::Sleep(ms);
        return !IsEnding();
    }
    // WAIT_TIMEOUT means the full pause passed without the ending event; a signalled event or a
    // failed wait gives false.
    return ::WaitForSingleObject(m_ending.get(), ms) == WAIT_TIMEOUT;
}
