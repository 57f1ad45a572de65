// Loading a program's window from its resource folder, as both setup programs
// do at their start.
#pragma once

#include "ui/XCGUI.h"

#include <string>

// Loads "<resourceFolder>\resource.res" and then the layout file
// `layoutName` of that folder. The window, or null when the layout is
// missing or refused; the toolkit has then written its "<file>(<line>): ..."
// report to standard output, and the same report goes to the program's log.
// The window's thread only.
HWINDOW LoadProgramLayout(const std::wstring& resourceFolder, const wchar_t* layoutName) noexcept;
