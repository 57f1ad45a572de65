// Running a console command and collecting what it prints.
#pragma once

#include <string>

// Runs the command line (hidden, handles inherited, System32 as its current
// folder) and returns every byte it and its children wrote to standard output
// and standard error, in the console code page. Each read of at most 255 bytes contributes its bytes up to its
// first NUL. Blocks until the child side of the pipe is closed. Returns empty
// text when the command cannot be started or does not fit the launch buffer.
std::string RunCommandCapture(const std::wstring& commandLine) noexcept;

// RunCommandCapture with an explicit program path (null: as above), with
// System32 as the child's current folder (empty text when it cannot be told).
std::string CaptureCommandOutput(const wchar_t* application, const std::wstring& commandLine) noexcept;
