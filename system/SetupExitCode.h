// The exit codes of both setup programs, in every mode (wizard, passive,
// silent): what a script or a package manager that started the setup learns
// of the outcome. They are the codes msiexec gives for the same outcomes, so
// that deployment tools read them without a table of ours.
#pragma once

// Values never change; add new ones at the end.
enum class SetupExitCode : int {
    Success = 0,
    BadCommandLine = 87,          // ERROR_INVALID_PARAMETER: an unknown or malformed switch
    UserCancelled = 1602,         // ERROR_INSTALL_USEREXIT: stopped or closed before the end
    FatalError = 1603,            // ERROR_INSTALL_FAILURE: nothing installed (or rolled back)
    AnotherSetupRunning = 1618,   // ERROR_INSTALL_ALREADY_RUNNING
    DamagedPackage = 1619,        // ERROR_INSTALL_PACKAGE_OPEN_FAILED: the payload check refused it
};

inline constexpr int ExitCodeValue(SetupExitCode code) noexcept { return static_cast<int>(code); }
