// The setup programs' switches; see SetupCommandLine.h.
#include "system/SetupCommandLine.h"

#include <cwctype>

namespace {

// Only space and tab separate switches; any other character, a line break included, stays inside
// the token.
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Case-insensitive prefix test; `prefix` is upper-case ASCII.
bool StartsWithSwitch(const std::wstring& text, size_t at, const wchar_t* prefix) {
    // Each text character is upper-cased before it is compared, so "/log=" matches "/LOG=". The
    // test is false when the text ends before the prefix does.
    for (size_t i = 0; prefix[i] != L'\0'; ++i) {
        if (at + i >= text.size()) return false;
        if (std::towupper(text[at + i]) != prefix[i]) return false;
    }
    return true;
}

// Whole-token match: "/s" equals "/S", but "/SX" fails because the token must end exactly where
// `name` ends.
bool EqualsSwitch(const std::wstring& token, const wchar_t* name) {
    size_t i = 0;
    for (; name[i] != L'\0'; ++i)
        if (i >= token.size() || std::towupper(token[i]) != name[i]) return false;
    return i == token.size();
}

// One blank-separated token from `at`, its quotes removed: "/LOG=a b" and
// /LOG="a b" read alike. `at` moves past it.
std::wstring ReadToken(const std::wstring& text, size_t& at) {
    // Each quote toggles the quoted state and is dropped: `/LOG="a b" /S` yields `/LOG=a b` and
    // stops at the blank before /S. An unclosed quote runs to the end of the text.
    std::wstring token;
    bool quoted = false;
    for (; at < text.size(); ++at) {
        const wchar_t c = text[at];
        if (c == L'"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsBlank(c)) break;
        token += c;
    }
    return token;
}

// The rest of the line after /D=: trailing blanks dropped, and one pair of
// quotes around the whole removed. Inner text is kept as written.
std::wstring FolderText(const std::wstring& rest) {
    // Given `"C:\A B"  ` it trims to `"C:\A B"` and returns `C:\A B`. A lone `"` falls to the
    // unclosed case and becomes empty.
    size_t end = rest.size();
    while (end > 0 && IsBlank(rest[end - 1])) --end;
    std::wstring folder = rest.substr(0, end);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
    else if (!folder.empty() && folder.front() == L'"') folder.erase(0, 1);  // an unclosed quote: the rest is the folder
    return folder;
}

// Only the first refused token is kept; later ones leave `badSwitch` as it is.
void Refuse(CSetupCommandLine& parsed, const std::wstring& token) {
    if (parsed.status != SetupCommandStatus::BadSwitch) parsed.badSwitch = token;
    parsed.status = SetupCommandStatus::BadSwitch;
}

}  // namespace

// Given `"C:\x y\Install.exe"  /S` the index lands after the closing quote, skips the blanks and
// returns `/S`. Text stuck to the closing quote, as in `"a"b /S`, still counts as part of the
// name.
std::wstring ArgumentsAfterProgramName(const std::wstring& commandLine) {
    size_t at = 0;
    // The program's name ends at its closing quote, or else at the first
    // blank; quotes inside it are not escapes.
    if (at < commandLine.size() && commandLine[at] == L'"') {
        const size_t close = commandLine.find(L'"', at + 1);
        at = close == std::wstring::npos ? commandLine.size() : close + 1;
    }
    while (at < commandLine.size() && !IsBlank(commandLine[at])) ++at;
    while (at < commandLine.size() && IsBlank(commandLine[at])) ++at;
    return commandLine.substr(at);
}

// The mode flags are gathered first and resolved after the loop, so their order on the line does
// not matter.
CSetupCommandLine ParseSetupCommandLine(const std::wstring& arguments, const CSetupSwitchSet& accepted) {
    CSetupCommandLine parsed;
    bool silent = false;
    bool passive = false;
    bool usage = false;
    size_t at = 0;
    while (true) {
        while (at < arguments.size() && IsBlank(arguments[at])) ++at;
        if (at >= arguments.size()) break;
        // The folder may hold blanks and quotes of its own: it is the rest of
        // the line, as in other installers' /D=.
        if (StartsWithSwitch(arguments, at, L"/D=") || StartsWithSwitch(arguments, at, L"\"/D=")) {
            // For `"/D=C:\A B"` four characters are skipped, and FolderText leaves `C:\A B"`
            // because only its back is a quote; the line below then drops that quote.
            const bool quotedWhole = arguments[at] == L'"';
            std::wstring folder = FolderText(arguments.substr(at + (quotedWhole ? 4 : 3)));
            if (quotedWhole && !folder.empty() && folder.back() == L'"') folder.pop_back();
            // The rest of the line is refused as one text, so an uninstaller given /D= reports all
            // of it.
            if (!accepted.installFolder || folder.empty()) {
                Refuse(parsed, arguments.substr(at));
            } else {
                parsed.hasInstallFolder = true;
                parsed.installFolder = folder;
            }
            // Nothing after /D= is read as a switch.
            break;
        }
        // Kept so that a refused switch is reported as written, quotes included.
        const size_t tokenStart = at;
        const std::wstring token = ReadToken(arguments, at);
        if (EqualsSwitch(token, L"/S")) {
            silent = true;
        } else if (EqualsSwitch(token, L"/P") && accepted.passive) {
            passive = true;
        } else if (EqualsSwitch(token, L"/?") || EqualsSwitch(token, L"/HELP")) {
            usage = true;
        } else if (StartsWithSwitch(token, 0, L"/LOG=") && token.size() > 5) {
            parsed.logPath = token.substr(5);
        } else {
            Refuse(parsed, arguments.substr(tokenStart, at - tokenStart));
        }
    }
    parsed.uiMode = silent ? SetupUiMode::Silent : passive ? SetupUiMode::Passive : SetupUiMode::Wizard;
    // A refused switch outranks /? so the run still ends with exit code 87.
    if (parsed.status != SetupCommandStatus::BadSwitch && usage) parsed.status = SetupCommandStatus::ShowUsage;
    return parsed;
}

std::wstring SetupUsageText(const wchar_t* programName, const CSetupSwitchSet& accepted) {
    const std::wstring program = programName;
    // Only the /D= flag marks the installer's texts; /P adds its own lines independently.
    const bool installer = accepted.installFolder;
    std::wstring text = L"用法: " + program + (accepted.passive ? L" [/S | /P]" : L" [/S]") + L" [/LOG=<日志文件>]" +
                        (installer ? L" [/D=<安装目录>]" : L"") + L"\n\n";
    text += installer ? L"/S\t静默安装：不显示任何窗口或提示框，安装后不启动产品。\n"
                      : L"/S\t静默卸载：不询问，不显示任何窗口或提示框。\n";
    if (accepted.passive) text += L"/P\t被动安装：只显示进度页，立即开始，结束后自动关闭，不启动产品。\n";
    text += L"/LOG=\t把日志另写一份到指定文件。\n";
    if (installer) text += L"/D=\t安装目录（产品装入其中的 Ventaro 文件夹）。必须放在最后，其后整行都是路径，可加引号。\n";
    text += L"/?\t显示本说明（也可用 /HELP）。\n\n";
    text += L"退出代码:\n"
            L"0\t成功\n"
            L"1602\t用户在完成前停止或关闭\n"
            L"1603\t严重错误，例如目录无法写入，或复制失败并已回滚\n"
            L"1618\t另一个安装或卸载程序正在运行\n"
            L"1619\t安装包损坏或不完整\n"
            L"87\t命令行错误\n\n";
    text += L"示例:\n";
    if (installer) {
        // The example puts /D= last, because it takes the rest of the line.
        text += program + L" /S /LOG=C:\\Temp\\install.log /D=C:\\Program Files\\TavrinIP\n";
        text += program + L" /P\n";
    } else {
        text += program + L" /S /LOG=C:\\Temp\\uninstall.log\n";
    }
    return text;
}

std::wstring SetupExitCodeText(SetupExitCode code) {
    // Kept when `code` matches no case below, while its number is still printed.
    const wchar_t* meaning = L"unknown";
    switch (code) {
        case SetupExitCode::Success:
            meaning = L"success";
            break;
        case SetupExitCode::BadCommandLine:
            meaning = L"bad command line";
            break;
        case SetupExitCode::UserCancelled:
            meaning = L"stopped or closed before the end";
            break;
        case SetupExitCode::FatalError:
            meaning = L"fatal error";
            break;
        case SetupExitCode::AnotherSetupRunning:
            meaning = L"another setup is running";
            break;
        case SetupExitCode::DamagedPackage:
            meaning = L"damaged or incomplete package";
            break;
    }
    return std::to_wstring(ExitCodeValue(code)) + L" (" + meaning + L")";
}
