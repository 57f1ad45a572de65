// Fixed values of the service client: hosts, paths and keys. The values that
// differ between the two programs are in system/ProgramIdentity.h.
#pragma once

#include "system/ProductFacts.h"

// Host names live under the reserved .example domain, so no build of these
// programs can ever reach a real host: the service is only ever reached
// through the proxy that the environment names (http_proxy).
inline constexpr wchar_t kPrimaryConfigUrl[] = L"http://conf1.tavrinip.example/quenlo/bg.gif";
inline constexpr wchar_t kFallbackConfigUrl[] = L"http://conf2.tavrinip.example/quenlo/bg.gif";
// The product website's host name, sent as "info" by the reachability probe.
inline constexpr wchar_t kWebsiteHostName[] = L"www.tavrinip.example";

inline constexpr wchar_t kCheckUpdatePath[] = L"api/client/check_update";
inline constexpr wchar_t kClientLogPath[] = L"api/client/client_log";

inline constexpr char kProductName[] = "tavrinlink";
inline constexpr char kPlatformName[] = "pc";
inline constexpr char kLanguageName[] = "cn";

// Appended to the signed header text before hashing.
inline constexpr char kSigningKey[] = "R7&kQ2w!Zp9#Lm4^Tx8@Hc3*Vb6%Nd1$";
// Key of the enciphered service address configuration.
inline constexpr char kConfigKey[] = "quenloport";

// Fixed arguments of the reachability probe (CheckUpdate).
inline constexpr wchar_t kProbeType[] = L"open";
inline constexpr wchar_t kProbeSerial[] = L"brevik_vpn";

