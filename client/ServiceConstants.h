// Fixed values of the service client: hosts, paths, keys, and the two values
// that differ between the installer's and the uninstaller's build.
#pragma once

#include "system/Flavour.h"

// Host names live under the reserved .example domain, so no build of these
// programs can ever reach a real host: the service is only ever reached
// through the proxy that the environment names (http_proxy).
inline constexpr wchar_t kPrimaryConfigUrl[] = L"http://conf1.tavrinip.example/quenlo/bg.gif";
inline constexpr wchar_t kFallbackConfigUrl[] = L"http://conf2.tavrinip.example/quenlo/bg.gif";
// The product website's host name, sent as "info" by the reachability probe.
inline constexpr wchar_t kWebsiteHostName[] = L"www.tavrinip.example";

inline constexpr wchar_t kCheckUpdatePath[] = L"api/client/check_update";
inline constexpr wchar_t kClientLogPath[] = L"api/client/client_log";

// Client version ("qx-version" and the "version" field) and log type.
inline constexpr const char* kClientVersion = kIsInstaller ? "6" : "4";
inline constexpr const wchar_t* kClientVersionWide = kIsInstaller ? L"6" : L"4";
inline constexpr const wchar_t* kClientLogType = kIsInstaller ? L"1" : L"3";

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

// Window messages the workers send (synchronously) to the main window.
inline constexpr unsigned kMsgServiceAddressChosen = 2056;  // 0x808, OnGetUrl_Success
inline constexpr unsigned kMsgServiceListLoaded = 2061;     // 0x80D, OnGetWebsite_Success

// Where a service address kept from an earlier run is stored (HKCU).
inline constexpr wchar_t kStoredUrlKey[] = L"Software\\tavrin";
inline constexpr wchar_t kStoredUrlValue[] = L"url";
