// The switches of the two setup programs, for administrators and package
// managers: silent (/S) and passive (/P) runs, the install folder (/D=), a
// copy of the log (/LOG=) and the usage (/? or /HELP). With no switch the
// wizard runs as it always has.
#pragma once

#include "system/SetupExitCode.h"

#include <string>

// How much of the wizard a run shows. Values never change.
enum class SetupUiMode : int {
    Wizard = 0,   // the whole wizard, as without switches
    Passive = 1,  // only the progress page; starts at once and closes by itself
    Silent = 2,   // no window and no message box at all
};

// What the command line asks for as a whole. Values never change.
enum class SetupCommandStatus : int {
    Run = 0,         // run in the chosen mode
    ShowUsage = 1,   // /? or /HELP: show the usage and end (exit code 0)
    BadSwitch = 2,   // an unknown or malformed switch: usage or log, exit code 87
};

// Which switches a program takes beyond /S, /LOG=, /? and /HELP, which both take.
struct CSetupSwitchSet {
    bool passive = false;        // /P
    bool installFolder = false;  // /D=<folder>
};
inline constexpr CSetupSwitchSet kInstallerSwitches{true, true};
inline constexpr CSetupSwitchSet kUninstallerSwitches{false, false};

struct CSetupCommandLine {
    SetupCommandStatus status = SetupCommandStatus::Run;
    SetupUiMode uiMode = SetupUiMode::Wizard;
    bool hasInstallFolder = false;
    std::wstring installFolder;  // after /D=, as written (surrounding quotes removed)
    std::wstring logPath;        // after /LOG=; empty when not given
    std::wstring badSwitch;      // the first switch refused, as written
};

// The arguments of a whole command line (GetCommandLineW): what follows the
// program's name, quoted or not, and the blanks after it.
std::wstring ArgumentsAfterProgramName(const std::wstring& commandLine);

// Reads the arguments. Switches are case-insensitive and separated by blanks;
// a switch may be quoted whole ("/LOG=C:\my logs\a.log") or after its '='
// (/LOG="C:\my logs\a.log"). /D= is the last switch: the rest of the line is
// the folder, taken as written, with one pair of surrounding quotes removed.
// /S wins over /P. A switch this program does not take, an empty /D= or
// /LOG=, or any text that is not a switch makes the status BadSwitch (the
// first such is kept); the other switches are still read, so that a silent
// run with a bad switch stays silent. Never throws but for out of memory.
CSetupCommandLine ParseSetupCommandLine(const std::wstring& arguments, const CSetupSwitchSet& accepted);

// The usage as the programs show it (or log it when silent): the switches
// `accepted` allows, examples, and the table of exit codes. `programName`
// is the program's file name ("Install.exe").
std::wstring SetupUsageText(const wchar_t* programName, const CSetupSwitchSet& accepted);

// A one-line name of an exit code for the logs: "1603 (fatal error)".
std::wstring SetupExitCodeText(SetupExitCode code);
