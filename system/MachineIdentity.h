// The machine's identity (the MAC address of the first NetBIOS adapter) and
// the check for the virtual "TAP-Windows Adapter V9" network adapter.
#pragma once

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <nb30.h>

#include <string>
#include <vector>

// Length of the MAC text "%02X-%02X-%02X-%02X-%02X-%02X" and the narrow buffer
// it needs with its terminating NUL.
inline constexpr std::size_t kMacTextLength = 17;
inline constexpr std::size_t kMacTextBufferBytes = kMacTextLength + 1;

using NetbiosFunction = UCHAR(APIENTRY*)(PNCB);
using AdaptersInfoFunction = ULONG(WINAPI*)(PIP_ADAPTER_INFO, PULONG);

// Writes the adapter address of the first NetBIOS adapter as
// "00-1A-2B-3C-4D-5E" into macText (at least kMacTextBufferBytes bytes, NUL
// terminated) and into wideMacText. Returns 0 on success, otherwise the
// NetBIOS return code of the step that failed; on failure neither output is
// touched. Blocking (NetBIOS asks the adapters); the report's worker calls
// it. Thread-safe: no shared buffer.
int GetMacText(char* macText, std::wstring& wideMacText) noexcept;

// GetMacText over the given NetBIOS entry point (tests pass a fake).
int GetMacTextWith(NetbiosFunction netbios, char* macText, std::wstring& wideMacText) noexcept;

// Appends the description of every network adapter, in the order the system
// lists them. False when the adapter query fails or lists none ("GetAdapters
// Info函数调用失败." goes to standard output and the log, LogDiagnostic); the
// list is then left untouched.
bool ListAdapters(std::vector<std::string>& adapterDescriptions) noexcept;

// ListAdapters over the given GetAdaptersInfo entry point (tests pass a fake).
bool ListAdaptersWith(AdaptersInfoFunction adaptersInfo,
                      std::vector<std::string>& adapterDescriptions) noexcept;

// True when some description begins with "TAP-Windows Adapter V9" (exact case),
// so numbered further instances ("... V9 #2") count too.
bool HasTapAdapter(const std::vector<std::string>& adapterDescriptions) noexcept;
