// The last page's start button: the desktop shortcut of the installed product
// is written once more (without hotkey) and the product is started through it
// with the parameters "-a a".
#pragma once

#include "system/WorkerThread.h"

#include <memory>
#include <string>

class CClientState;

// Saves <desktop>\TavrinIP.lnk pointing at <installPath>\Ventaro\TavrinIP.exe
// with the working folder <installPath>\Ventaro\ (no arguments, icon or
// hotkey), replacing the install sequence's shortcut of that name; a link
// planted at that name is replaced, never written through. Returns the
// shortcut's path, or empty text when COM or the desktop folder is not
// available; a failed save still returns the path (the launch through it then
// fails and LaunchProduct starts the program itself), and is logged.
// Initialises COM for its own use. Any thread.
std::wstring SaveDesktopLaunchShortcut(const std::wstring& installPath) noexcept;

// ShellExecuteExW "open" on the shortcut with parameters "-a a", shown
// normally, without any error dialog; does not wait for the product. True
// when the shell started it; a failure is logged.
bool LaunchThroughShortcut(const std::wstring& shortcutPath) noexcept;

// The start button's launch: LaunchThroughShortcut, and when the shell cannot
// start the shortcut (an empty path, or a link whose target the system could
// not store: Wine keeps link targets in the ANSI code page, so a folder outside
// it comes back as "?"), the product program <installPath>\Ventaro\TavrinIP.exe
// itself, in its folder, with the same parameters. True when one started.
bool LaunchProduct(const std::wstring& shortcutPath, const std::wstring& installPath) noexcept;

// The text the product receives after its program path: "-a a".
inline constexpr wchar_t kProductLaunchParameters[] = L"-a a";

// The start button's work on a worker of `group` (which the program lets
// finish after the window has gone): the desktop shortcut, the launch, then
// the install report to `service`'s chosen address (the worker holds its share
// of it). The product comes first, so that a silent service never keeps the
// user waiting. False, after a log line, when no thread could start.
bool StartProductLaunch(CWorkerGroup& group, const std::wstring& installPath,
                        std::shared_ptr<const CClientState> service) noexcept;
