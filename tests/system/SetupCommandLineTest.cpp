// The setup programs' switches: a table of command lines and what each asks
// for, for the installer's and the uninstaller's switch sets.
#include "system/SetupCommandLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (wchar_t c : text) narrow += c < 128 ? static_cast<char>(c) : '?';
    return narrow;
}

// Whose switches a command line is parsed with.
enum class Program { Installer, Uninstaller };

// One row of the table: which switch set parses it, the argument text, and the value every field
// of CSetupCommandLine must get. An empty string means the field stays empty; installFolder alone
// uses null, so the row can check hasInstallFolder apart from the folder text.
struct CParseCase {
    Program program;
    const wchar_t* arguments;
    SetupCommandStatus status;
    SetupUiMode mode;
    const wchar_t* installFolder;  // null: no /D=
    const wchar_t* logPath;
    const wchar_t* badSwitch;
};

// Short aliases that keep each row of the table on about one line.
constexpr Program kIns = Program::Installer;
constexpr Program kUns = Program::Uninstaller;

const CParseCase kCases[] = {
    {kIns, L"", SetupCommandStatus::Run, SetupUiMode::Wizard, nullptr, L"", L""},
    {kIns, L"   ", SetupCommandStatus::Run, SetupUiMode::Wizard, nullptr, L"", L""},
    {kIns, L"/S", SetupCommandStatus::Run, SetupUiMode::Silent, nullptr, L"", L""},
    {kIns, L"/s", SetupCommandStatus::Run, SetupUiMode::Silent, nullptr, L"", L""},
    {kIns, L"/p", SetupCommandStatus::Run, SetupUiMode::Passive, nullptr, L"", L""},
    {kIns, L"/P /S", SetupCommandStatus::Run, SetupUiMode::Silent, nullptr, L"", L""},
    {kIns, L"/S /D=C:\\Program Files\\安装 目录", SetupCommandStatus::Run, SetupUiMode::Silent,
     L"C:\\Program Files\\安装 目录", L"", L""},
    // The folder is taken as written: its case, inner blanks and trailing text.
    {kIns, L"/d=C:\\Mixed Case\\ /S", SetupCommandStatus::Run, SetupUiMode::Wizard, L"C:\\Mixed Case\\ /S", L"", L""},
    {kIns, L"/S /D=\"C:\\quoted folder\"  ", SetupCommandStatus::Run, SetupUiMode::Silent, L"C:\\quoted folder", L"",
     L""},
    {kIns, L"/S \"/D=C:\\quoted whole\"", SetupCommandStatus::Run, SetupUiMode::Silent, L"C:\\quoted whole", L"", L""},
    {kIns, L"/LOG=C:\\logs\\a.log /S", SetupCommandStatus::Run, SetupUiMode::Silent, nullptr, L"C:\\logs\\a.log", L""},
    {kIns, L"/log=\"C:\\my logs\\a.log\" /p", SetupCommandStatus::Run, SetupUiMode::Passive, nullptr,
     L"C:\\my logs\\a.log", L""},
    {kIns, L"\"/LOG=C:\\my logs\\b.log\"", SetupCommandStatus::Run, SetupUiMode::Wizard, nullptr, L"C:\\my logs\\b.log",
     L""},
    {kIns, L"/?", SetupCommandStatus::ShowUsage, SetupUiMode::Wizard, nullptr, L"", L""},
    {kIns, L"/help /S", SetupCommandStatus::ShowUsage, SetupUiMode::Silent, nullptr, L"", L""},
    // Refused: unknown, malformed, empty values, stray text. A bad switch
    // wins over the usage and keeps a silent run silent.
    {kIns, L"/Q", SetupCommandStatus::BadSwitch, SetupUiMode::Wizard, nullptr, L"", L"/Q"},
    {kIns, L"/S /VERYSILENT", SetupCommandStatus::BadSwitch, SetupUiMode::Silent, nullptr, L"", L"/VERYSILENT"},
    {kIns, L"/X /S", SetupCommandStatus::BadSwitch, SetupUiMode::Silent, nullptr, L"", L"/X"},
    {kIns, L"/S /D=", SetupCommandStatus::BadSwitch, SetupUiMode::Silent, nullptr, L"", L"/D="},
    {kIns, L"/LOG= /S", SetupCommandStatus::BadSwitch, SetupUiMode::Silent, nullptr, L"", L"/LOG="},
    {kIns, L"S", SetupCommandStatus::BadSwitch, SetupUiMode::Wizard, nullptr, L"", L"S"},
    {kIns, L"/SS", SetupCommandStatus::BadSwitch, SetupUiMode::Wizard, nullptr, L"", L"/SS"},
    {kIns, L"/? /Z", SetupCommandStatus::BadSwitch, SetupUiMode::Wizard, nullptr, L"", L"/Z"},
    {kIns, L"/S /a /b", SetupCommandStatus::BadSwitch, SetupUiMode::Silent, nullptr, L"", L"/a"},
    // The uninstaller's: the installer's own switches are not among them.
    {kUns, L"", SetupCommandStatus::Run, SetupUiMode::Wizard, nullptr, L"", L""},
    {kUns, L"/S", SetupCommandStatus::Run, SetupUiMode::Silent, nullptr, L"", L""},
    {kUns, L"/s /LOG=C:\\u.log", SetupCommandStatus::Run, SetupUiMode::Silent, nullptr, L"C:\\u.log", L""},
    {kUns, L"/HELP", SetupCommandStatus::ShowUsage, SetupUiMode::Wizard, nullptr, L"", L""},
    {kUns, L"/P", SetupCommandStatus::BadSwitch, SetupUiMode::Wizard, nullptr, L"", L"/P"},
    {kUns, L"/S /D=C:\\x", SetupCommandStatus::BadSwitch, SetupUiMode::Silent, nullptr, L"", L"/D=C:\\x"},
};

// Each row is parsed with its own program's switch set, and the trace names the program and its
// arguments, so a failing row can be found in the output.
TEST(SetupCommandLineTest, EachProgramParsesItsOwnSwitches) {
    for (const CParseCase& expected : kCases) {
        const bool installer = expected.program == Program::Installer;
        const CSetupCommandLine parsed =
            ParseSetupCommandLine(expected.arguments, installer ? kInstallerSwitches : kUninstallerSwitches);
        SCOPED_TRACE((installer ? "Install.exe " : "UnInstall.exe ") + Narrow(expected.arguments));
        EXPECT_EQ(parsed.status, expected.status);
        EXPECT_EQ(parsed.uiMode, expected.mode);
        EXPECT_EQ(parsed.hasInstallFolder, expected.installFolder != nullptr);
        // With no /D= the folder must be empty as well as the flag false.
        EXPECT_EQ(parsed.installFolder, expected.installFolder != nullptr ? expected.installFolder : L"");
        EXPECT_EQ(parsed.logPath, expected.logPath);
        EXPECT_EQ(parsed.badSwitch, expected.badSwitch);
    }
}

// As the cases show: a quoted program name ends at its closing quote, an unquoted one at the first
// blank, and the blanks after it are dropped ("Install.exe   /P" gives "/P"). An unclosed quote
// swallows the whole line, so its /S is not taken as a switch.
TEST(SetupCommandLineTest, ArgumentsFollowTheProgramNameQuotedOrNot) {
    const struct {
        const wchar_t* commandLine;
        const wchar_t* arguments;
    } cases[] = {
        {L"\"C:\\Program Files\\Set up\\Install.exe\" /S /D=C:\\a b", L"/S /D=C:\\a b"},
        {L"C:\\pkg\\Install.exe   /P", L"/P"},
        {L"Install.exe", L""},
        {L"\"C:\\unclosed quote /S", L""},
    };
    for (const auto& entry : cases) EXPECT_EQ(ArgumentsAfterProgramName(entry.commandLine), entry.arguments);
}

TEST(SetupCommandLineTest, TheUsageNamesTheSwitchesOfItsProgramAndEveryExitCode) {
    const std::wstring installer = SetupUsageText(L"Install.exe", kInstallerSwitches);
    const std::wstring uninstaller = SetupUsageText(L"UnInstall.exe", kUninstallerSwitches);
    for (const wchar_t* part : {L"Install.exe", L"/S", L"/P", L"/D=", L"/LOG=", L"/?", L"/HELP"})
        EXPECT_NE(installer.find(part), std::wstring::npos) << Narrow(part);
    for (const wchar_t* part : {L"UnInstall.exe", L"/S", L"/LOG=", L"/?"})
        EXPECT_NE(uninstaller.find(part), std::wstring::npos) << Narrow(part);
    // The installer-only switches must be absent from the uninstaller's usage, not merely unused
    // by its parser.
    for (const wchar_t* part : {L"/P", L"/D="}) EXPECT_EQ(uninstaller.find(part), std::wstring::npos) << Narrow(part);
    for (const SetupExitCode code : {SetupExitCode::Success, SetupExitCode::BadCommandLine, SetupExitCode::UserCancelled,
                                     SetupExitCode::FatalError, SetupExitCode::AnotherSetupRunning,
                                     SetupExitCode::DamagedPackage}) {
        // Each exit code must start a line of the usage and be followed by a tab: a code whose
        // value is N is searched for as "\nN\t", so N buried in other text does not count.
        const std::wstring line = L"\n" + std::to_wstring(ExitCodeValue(code)) + L"\t";
        EXPECT_NE(installer.find(line), std::wstring::npos) << ExitCodeValue(code);
        EXPECT_NE(uninstaller.find(line), std::wstring::npos) << ExitCodeValue(code);
        // rfind with position 0 only matches at the very start, so the text must begin with the
        // number and " (".
        EXPECT_EQ(SetupExitCodeText(code).rfind(std::to_wstring(ExitCodeValue(code)) + L" (", 0), 0u);
    }
}

}  // namespace
