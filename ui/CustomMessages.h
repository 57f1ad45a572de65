// Window messages that the workers and the progress timer send synchronously
// (SendMessageW, wParam 0, lParam 0) to the main window of either program.
// The numbers are shared by both programs and never change.
#pragma once

#include <windows.h>

inline constexpr UINT kMsgGetUrlSuccess = 2056;      // 0x808: a service address answered
inline constexpr UINT kMsgGetWebsiteSuccess = 2061;  // 0x80D: the candidate address list is loaded
inline constexpr UINT kMsgTimeBegin = 2124;          // 0x84C: one step of the progress page

inline constexpr UINT_PTR kProgressTimerId = 10;

// Messages the programs' own workers post to their main window (PostMessageW;
// never sent to another process). They lie in the WM_APP range, apart from the
// numbers above.
inline constexpr UINT kMsgInstallNotice = 0x8001;    // lParam: heap CInstallNotice*, the receiver frees it
inline constexpr UINT kMsgInstallFinished = 0x8002;  // the install worker has ended; its outcome is final
inline constexpr UINT kMsgRemovalFinished = 0x8003;  // the removal worker has ended; wParam: its RemovalResult
