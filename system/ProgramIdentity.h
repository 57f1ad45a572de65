// Which of the two setup programs is running. The layers below the programs
// are built once and shared; the few facts in which the installer's and the
// uninstaller's use of them differ come from here, set by the program entry.
#pragma once

enum class ProgramKind { Installer, Uninstaller };

struct CProgramIdentity {
    ProgramKind kind;
    // The executable's name, as the diagnostic log's header names it.
    const wchar_t* programName;
    // The diagnostic log's file name in the user's temp folder.
    const wchar_t* logFileName;
    // "qx-version" and the reports' "version" field.
    const char* clientVersion;
    const wchar_t* clientVersionWide;
    // The machine report's "type" field.
    const wchar_t* reportType;
    // How the log names the machine report.
    const wchar_t* reportName;
};

extern const CProgramIdentity kInstallerIdentity;
extern const CProgramIdentity kUninstallerIdentity;

// Sets the running program's identity. Call it first in the program entry,
// before any worker starts: the value is read without a lock afterwards.
// Tests set it per case.
void SetProgramIdentity(const CProgramIdentity& identity) noexcept;

// The identity set last; the installer's until one is set.
const CProgramIdentity& ProgramIdentity() noexcept;
