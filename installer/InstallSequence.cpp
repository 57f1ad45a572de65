// The install sequence; see InstallSequence.h.
#include "installer/InstallSequence.h"

#include "installer/InstallPath.h"
#include "installer/InstallTime.h"
#include "system/ProductLayout.h"
#include "installer/PayloadPlacement.h"
#include "installer/PayloadStaging.h"
#include "installer/Registration.h"
#include "system/DiagnosticLog.h"
#include "system/PathText.h"
#include "system/SetupSteps.h"
#include "system/ShellShortcuts.h"
#include "system/UniqueHandle.h"

#include <algorithm>
#include <cstdio>

namespace {

// Rounds up to whole kibibytes, so 0 bytes gives "0 KB", 1 byte gives "1 KB" and 1025 bytes gives
// "2 KB".
std::wstring KibibytesText(std::uint64_t bytes) { return std::to_wstring((bytes + 1023) / 1024) + L" KB"; }

// Rounds up the same way as KibibytesText, then clamps to the largest DWORD so a huge byte count
// cannot wrap when stored as the uninstall entry's size.
DWORD ToKibibytes(std::uint64_t bytes) {
    const std::uint64_t kib = (bytes + 1023) / 1024;
    return kib > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(kib);
}

// Only FileNotReplaced adds advice to close the program holding the file; TargetInsideSource
// leaves out the reason because the message already says what is wrong; every other value, None
// included, gets the plain path-and-reason text.
std::wstring CopyFailureMessage(const CCopyResult& copy) {
    switch (copy.failure) {
        case CopyFailure::FileNotReplaced:
            return L"无法安装文件：\n" + copy.failedPath + L"\n\n原因：" + copy.reason +
                   L"\n\n请关闭正在使用该文件的程序后重新安装。";
        case CopyFailure::TargetInsideSource:
            return L"安装目录不能位于安装包的文件夹内：\n" + copy.failedPath + L"\n\n请选择其他安装目录。";
        case CopyFailure::FolderNotMade:
            return L"无法创建文件夹：\n" + copy.failedPath + L"\n\n原因：" + copy.reason;
        case CopyFailure::SourceUnreadable:
            return L"无法读取安装文件：\n" + copy.failedPath + L"\n\n原因：" + copy.reason;
        case CopyFailure::None:
        case CopyFailure::DiskFull:
        case CopyFailure::FileNotWritten:
        case CopyFailure::OutOfMemory:
        default:
            return L"无法安装文件：\n" + copy.failedPath + L"\n\n原因：" + copy.reason;
    }
}

// Told twice, as two boxes, when the running programs could not be listed
// before the product's files were replaced.
constexpr wchar_t kProcessSnapshotFailedText[] = L"CreateToolhelp32Snapshot Error!";
constexpr wchar_t kProcessListFailedText[] = L"Print Processes Error!";
constexpr wchar_t kProcessListFailedCaption[] = L"提示框";

// With no showMessage action the box is skipped, but the text still reaches the outcome and the
// log wherever the caller put it.
void Show(const CInstallActions& actions, const std::wstring& text, const wchar_t* caption) {
    if (actions.showMessage) actions.showMessage(text, caption);
}

// The shortcuts an install makes: shell folder, target (the product or the
// uninstaller) and name.
struct CShortcutPlan {
    int folderId;
    bool uninstaller;
    const wchar_t* name;
};
// The order fixes the order of creation and of the index given to JournalShortcut; the product
// name appears in three different shell folders, and only one entry targets the uninstaller.
constexpr CShortcutPlan kShortcutPlans[] = {
    {kFolderDesktop, false, kProductShortcutName},
    {kFolderCommonPrograms, false, kProductShortcutName},
    {kFolderCommonPrograms, true, kUninstallerShortcutName},
    {kFolderAppData, false, kProductShortcutName},
};

// Used once per RunInstallSequence call; it keeps references to the request and actions, so both
// must outlive Run.
class CSequence {
public:
    CSequence(const CInstallRequest& request, const CInstallActions& actions)
        : m_request(request), m_actions(actions) {}

    // The two checks run before the journal exists, so a refusal there changes nothing on disk and
    // needs no rollback.
    CInstallOutcome Run() {
        if (!CheckFolder()) return m_outcome;
        if (!CheckManifest()) return m_outcome;
        EnterStage(InstallStage::Copying);
        // Each change below is journalled before it is made; the run ends
        // at the first required step that fails, or at a stop, and then the
        // journal is rolled back.
        const std::vector<CSetupStep> steps = {
            {L"open the setup journal", StepPolicy::Required, [this] { return BeginJournal(); }},
            {L"check the package and copy it into staging", StepPolicy::Required, [this] { return StagePackage(); }},
            {L"stop the product and its update programs", StepPolicy::BestEffort, [this] { return StopProductPrograms(); }},
            {L"move the product files into place", StepPolicy::Required, [this] { return PlaceFiles(); }},
            {L"write the uninstall entry", StepPolicy::Required, [this] { return Register(); }},
            {L"look for the virtual adapter", StepPolicy::BestEffort, [this] { return CheckVirtualAdapter(); }},
            {L"create the shortcuts", StepPolicy::Required, [this] { return CreateShortcuts(); }},
            {L"remember the install folder", StepPolicy::Required, [this] { return RememberInstallPath(); }},
            {L"commit", StepPolicy::Required, [this] { return m_journal.Commit(); }},
        };
        // The stop predicate goes to the runner, and run.stopped tells RollBack whether to report
        // Cancelled instead of a failure.
        const CStepRunResult run = RunSetupSteps(steps, [this] { return StopRequested(); });
        if (!run.completed) return RollBack(run.stopped);
        // Set only after the commit step succeeded; nothing after this line consults
        // StopRequested, so a late stop request leaves the install complete.
        EnterStage(InstallStage::Committed);
        m_journal.Finish();
        m_outcome.status = InstallStatus::Installed;
        LogDiagnostic(L"install complete: " + m_outcome.productFolder + L"\n");
        return m_outcome;
    }

private:
    // The stage pointer may be null, for a caller that does not watch progress; the store is
    // atomic because the window reads it from another thread.
    void EnterStage(InstallStage stage) {
        if (m_request.stage != nullptr) m_request.stage->store(stage);
    }

    // Waits while the window holds the install (its stop question is up),
    // then tells whether to stop.
    bool StopRequested() const { return m_request.copyControl != nullptr && m_request.copyControl->ShouldStop(); }

    // Status precedence: a stop or a cancelled copy wins and is never shown as an error; otherwise
    // a failure with no message is turned into a journal failure so there is always text to show.
    CInstallOutcome RollBack(bool stopped) {
        if (stopped || m_outcome.copy.cancelled) {
            m_outcome.status = InstallStatus::Cancelled;
            LogDiagnostic(L"install stopped by the user; undoing everything this run did\n");
        } else if (m_outcome.message.empty()) {
            // A step failed without saying how: the journal could not be written.
            JournalFailed();
        }
        // A journal that never opened and left no transaction folder has nothing to undo, as when
        // BeginJournal itself failed.
        if (m_journal.IsOpen() || !m_journal.TransactionFolder().empty()) {
            m_outcome.rolledBack = m_journal.RollBack();
            if (!m_outcome.rolledBack) LogDiagnostic(L"rollback incomplete: the next start finishes it\n");
        }
        // The caption follows the status: DamagedPackage uses its own caption, and every other
        // failure uses the general one.
        if (m_outcome.status != InstallStatus::Cancelled && !m_outcome.message.empty()) {
            LogDiagnostic(L"install failed, everything undone: " + m_outcome.message + L"\n");
            Show(m_actions, m_outcome.message, m_outcome.status == InstallStatus::DamagedPackage
                                                   ? kDamagedPackageCaption
                                                   : kInstallFailureCaption);
        }
        return m_outcome;
    }

    // Derives every path the later steps use. It makes no change on disk, so it can still refuse
    // through FailBeforeChanges.
    bool CheckFolder() {
        std::wstring installPath;
        const InstallPathCheck check = CheckInstallPath(m_request.typedInstallPath, installPath);
        if (check != InstallPathCheck::Ok) {
            m_outcome.status = InstallStatus::InvalidPath;
            m_outcome.message = InstallPathMessage(check);
            LogDiagnostic(L"install folder refused: \"" + m_request.typedInstallPath + L"\"\n");
            Show(m_actions, m_outcome.message, kInstallPathCaption);
            return false;
        }
        if (m_request.installerFolder.empty()) {
            m_outcome.status = InstallStatus::NoInstallerFolder;
            m_outcome.message = L"无法确定安装程序所在的文件夹。";
            LogDiagnostic(L"GetModuleFileNameW failed: no installer folder\n");
            Show(m_actions, m_outcome.message, kInstallFailureCaption);
            return false;
        }
        m_outcome.installPath = installPath;
        m_outcome.productFolder = ProductFolderOf(installPath);
        m_outcome.productProgram = m_outcome.productFolder + kProductProgramName;
        m_outcome.uninstallerProgram = m_outcome.productFolder + kUninstallerProgramName;
        m_strSource = SourceFolderOf(m_request.installerFolder);
        // The folders without their trailing backslash.
        m_strProduct = m_outcome.productFolder.substr(0, m_outcome.productFolder.size() - 1);
        // Recorded as a copy failure with ERROR_INVALID_PARAMETER so the outcome and its message
        // take the same shape as the failures found later during copying.
        if (IsPathWithin(m_strProduct, m_strSource)) {
            // The product inside the package would be copied into itself.
            CCopyResult& copy = m_outcome.copy;
            RecordCopyFailure(copy, CopyFailure::TargetInsideSource, L"CopyTree", m_strProduct, ERROR_INVALID_PARAMETER);
            return FailBeforeChanges(InstallStatus::CopyFailed, CopyFailureMessage(copy), kInstallFailureCaption);
        }
        return true;
    }

    // The manifest is null when MakeInstallRequest could not load it; that load error was already
    // logged there.
    bool CheckManifest() {
        if (m_request.manifest) return true;
        LogDiagnostic(L"the installer carries no usable manifest: the package is refused\n");
        return FailBeforeChanges(InstallStatus::DamagedPackage, MissingManifestMessage(), kDamagedPackageCaption);
    }

    // Always returns false so that a check can end with `return FailBeforeChanges(...)`; it is
    // only used before the journal begins.
    bool FailBeforeChanges(InstallStatus status, const std::wstring& message, const wchar_t* caption) {
        m_outcome.status = status;
        m_outcome.message = message;
        LogDiagnostic(L"install refused, nothing changed: " + message + L"\n");
        Show(m_actions, message, caption);
        return false;
    }

    bool BeginJournal() {
        // GetLastError is read straight after Begin, before anything else can overwrite it; the
        // failure is reported against the parent of the product folder.
        if (m_journal.Begin(m_strProduct, m_request.checkpoint)) return true;
        const DWORD error = ::GetLastError();
        return CopyFailed(CopyFailure::FolderNotMade, L"CreateDirectoryW", ParentOf(m_strProduct), error);
    }

    // Order of outcomes: a cancel comes first and carries no message, then a damaged package, then
    // an I/O failure, then a missing product program. The counts are stored before any of these so
    // that even a failed run reports how far it got.
    bool StagePackage() {
        LogDiagnostic(L"copy " + m_strSource + L" -> " + m_strProduct + L"\n");
        const CStagingResult staged = StagePayload(m_strSource, m_strProduct, *m_request.manifest,
                                                   m_journal.StagingFolder(), m_request.copyControl,
                                                   m_request.checkpoint);
        CCopyResult& copy = m_outcome.copy;
        copy.bytes = staged.bytes;
        copy.filesCopied = static_cast<unsigned>(staged.stagedFiles.size());
        copy.filesKept = static_cast<unsigned>(staged.keptOemFiles.size());
        copy.cancelled = staged.cancelled;
        m_outcome.extraFiles = staged.extraFiles;
        if (staged.cancelled) return false;
        if (staged.damaged) {
            m_outcome.status = InstallStatus::DamagedPackage;
            m_outcome.problem = staged.problem;
            m_outcome.message = DamagedPackageMessage(staged.problem);
            return false;
        }
        if (!staged.ok) return CopyFailed(staged.failure, staged.failedApi, staged.failedPath, staged.error);
        // Kept only on success; PlaceFiles moves exactly these files.
        m_staged = staged;
        // Names are compared case-insensitively, so "TAVRIN.EXE" and "tavrin.exe" count as the
        // same file.
        const bool hasProduct =
            std::any_of(m_staged.stagedFiles.begin(), m_staged.stagedFiles.end(),
                        [](const std::wstring& file) { return ::lstrcmpiW(file.c_str(), kProductProgramName) == 0; });
        if (!hasProduct) {
            // A package without the product is no install either.
            const std::wstring program = m_strSource + L"\\" + kProductProgramName;
            LogDiagnostic(L"product program missing from the package: " + program + L"\n");
            return CopyFailed(CopyFailure::SourceUnreadable, L"GetFileAttributesW", program, ERROR_FILE_NOT_FOUND);
        }
        // The marker carries the click's time whatever the package holds,
        // and goes in with the other files.
        if (WriteInstallTimeFile(m_journal.StagingFolder(), m_request.installTime)) {
            // Removes any copy of the marker the package carried before adding it back, so the
            // list names it exactly once. If the write fails, a marker from the package stays
            // listed and the install goes on.
            m_staged.stagedFiles.erase(
                std::remove_if(m_staged.stagedFiles.begin(), m_staged.stagedFiles.end(),
                               [](const std::wstring& f) { return ::lstrcmpiW(f.c_str(), kInstallTimeFileName) == 0; }),
                m_staged.stagedFiles.end());
            m_staged.stagedFiles.push_back(kInstallTimeFileName);
        } else {
            LogDiagnostic(L"install time marker not written into " + m_journal.StagingFolder() + L"\n");
        }
        LogDiagnostic(L"copied " + std::to_wstring(copy.filesCopied) + L" files, kept " +
                      std::to_wstring(copy.filesKept) + L", " + KibibytesText(copy.bytes) + L"\n");
        return true;
    }

    // A best-effort step that always returns true. Each image that cannot be looked for shows both
    // boxes, so up to six boxes for the three names.
    bool StopProductPrograms() {
        if (!m_actions.stopProcess) return true;
        // Checked first: a damaged package never stops a running product.
        // A program that could not be looked for is told and the install goes on.
        for (const wchar_t* image : {kProductProgramName, L"update2.exe", L"update.exe"}) {
            if (m_actions.stopProcess(image)) continue;
            Show(m_actions, kProcessSnapshotFailedText, kProcessListFailedCaption);
            Show(m_actions, kProcessListFailedText, kProcessListFailedCaption);
        }
        return true;
    }

    bool PlaceFiles() {
        const CPlacementResult placed = PlacePayload(m_journal, m_staged);
        if (placed.ok) return true;
        return CopyFailed(placed.failure, placed.failedApi, placed.failedPath, placed.error);
    }

    // A file or folder that could not be staged or placed: which call, on
    // what, and why, in the outcome and its message.
    bool CopyFailed(CopyFailure failure, const std::wstring& api, const std::wstring& path, DWORD error) {
        RecordCopyFailure(m_outcome.copy, failure, api.c_str(), path, error);
        m_outcome.status = InstallStatus::CopyFailed;
        m_outcome.message = CopyFailureMessage(m_outcome.copy);
        return false;
    }

    bool Register() {
        // Reaching this step means staging and placement succeeded, which is why the copy is
        // marked ok here and not earlier.
        m_outcome.copy.ok = true;
        EnterStage(InstallStage::Registering);
        m_journal.Checkpoint(L"uninstall entry");
        // The key is journalled before it is written, so a rollback can remove it; if the
        // registration itself fails, only a box is shown and the install goes on.
        if (!m_journal.RecordRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKeyPath)) return JournalFailed();
        CUninstallEntry entry;
        entry.productFolder = m_outcome.productFolder;
        // For example, 1,048,577 bytes gives 1025 KB.
        entry.estimatedSizeKb = ToKibibytes(m_outcome.copy.bytes);
        entry.installTime = m_request.installTime;
        m_outcome.registryError = RegisterUninstallEntry(entry);
        if (m_outcome.registryError != ERROR_SUCCESS)
            Show(m_actions, RegistryFailureText(m_outcome.registryError), kRegistryFailureCaption);
        return true;
    }

    // No driver setup is part of this system: the answer is only logged.
    bool CheckVirtualAdapter() {
        // Without the action the step just passes; either way it never fails the install.
        if (!m_actions.hasVirtualAdapter) return true;
        const bool present = m_actions.hasVirtualAdapter();
        LogDiagnostic(present ? L"virtual adapter present\n" : L"virtual adapter missing, nothing started\n");
        return true;
    }

    bool CreateShortcuts() {
        // Entered even when no createShortcut action is given, so the stage still moves forward.
        EnterStage(InstallStage::Linking);
        if (!m_actions.createShortcut) return true;
        // The shell link objects need COM on this thread; a second
        // initialisation by the window is harmless.
        CComScope com;
        unsigned index = 0;
        for (const CShortcutPlan& plan : kShortcutPlans) {
            // Returning true here is not success: the runner sees the stop before the next step
            // and rolls back.
            if (StopRequested()) return true;  // the runner stops before the next step
            const std::wstring& target = plan.uninstaller ? m_outcome.uninstallerProgram : m_outcome.productProgram;
            std::wstring file;
            // Only a resolvable shortcut path is journalled, and only then does the index advance;
            // createShortcut's own result is not checked.
            if (ResolveShortcutFile(plan.folderId, plan.name, file) && !JournalShortcut(file, index++))
                return JournalFailed();
            m_actions.createShortcut(plan.folderId, target, plan.name);
        }
        return true;
    }

    // Announces the shortcut `file` and moves one that is there aside, into
    // its own folder (the same volume, and no byte of it is read).
    bool JournalShortcut(const std::wstring& file, unsigned index) {
        const std::wstring folder = ParentOf(file);
        if (!IsExistingFolder(folder)) {
            // The program group is made by the shortcut's creation.
            CJournalRecord group;
            group.kind = JournalRecordKind::Folder;
            group.path = folder;
            m_journal.Checkpoint(L"shortcut folder");
            if (!m_journal.Append(group, true)) return false;
        }
        CJournalRecord record;
        record.kind = JournalRecordKind::Shortcut;
        record.path = file;
        const bool existed = ::GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (existed) record.second = file + L".setup-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(index);
        m_journal.Checkpoint(L"shortcut");
        if (!m_journal.Append(record, true)) return false;
        // Runs only after the record is appended, so the journal already names the aside path when
        // the move happens; a failed move is logged and the step still succeeds.
        if (existed && !::MoveFileExW(file.c_str(), record.second.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            // It stays where it is and is replaced; it cannot come back.
            LogApiFailure(L"MoveFileExW", file, ::GetLastError());
        }
        return true;
    }

    // The key is journalled so that rollback covers it; a failed value write is only logged and
    // does not fail the step.
    bool RememberInstallPath() {
        m_journal.Checkpoint(L"install place");
        if (!m_journal.RecordRegistryKey(HKEY_CURRENT_USER, kInstallPlaceKey)) return JournalFailed();
        if (!RegSetString(kInstallPlaceKey, kInstallPlaceValue, m_outcome.installPath))
            LogDiagnostic(L"RegSetString failed for InstallPlace\n");
        return true;
    }

    bool JournalFailed() {
        // A failure that left no error code gets ERROR_WRITE_FAULT, so the message never shows a
        // success code as its reason.
        const DWORD error = ::GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : ::GetLastError();
        return CopyFailed(CopyFailure::FileNotWritten, L"WriteFile", m_journal.TransactionFolder(), error);
    }

    const CInstallRequest& m_request;
    const CInstallActions& m_actions;
    CInstallOutcome m_outcome;
    CSetupJournal m_journal;
    CStagingResult m_staged;
    std::wstring m_strSource;   // the package's "Ventaro"
    std::wstring m_strProduct;  // the product folder, no trailing backslash
};

}  // namespace

// On any exception the returned outcome is a fresh one, so its paths stay empty, no box is shown,
// and the cause is always given as out of memory.
CInstallOutcome RunInstallSequence(const CInstallRequest& request, const CInstallActions& actions) noexcept {
    try {
        return CSequence(request, actions).Run();
    } catch (...) {
        CInstallOutcome outcome;
        // The exit code stays the copy's; the failure says what it was.
        outcome.status = InstallStatus::CopyFailed;
        outcome.copy.failure = CopyFailure::OutOfMemory;
        outcome.message = L"安装失败：内存不足。";
        LogDiagnostic(L"install sequence aborted: out of memory\n");
        return outcome;
    }
}

// The manifest stays null when loading fails; CheckManifest then refuses the install before any
// change is made.
CInstallRequest MakeInstallRequest(const std::wstring& typedInstallPath, std::int64_t installTime) {
    CInstallRequest request;
    request.typedInstallPath = typedInstallPath;
    request.installerFolder = RunningProgramFolder();
    request.installTime = installTime;
    auto manifest = std::make_shared<CPayloadManifest>();
    std::wstring error;
    const ManifestLoad load = LoadEmbeddedPayloadManifest(*manifest, error);
    if (load == ManifestLoad::Ok) request.manifest = std::move(manifest);
    else LogDiagnostic(L"payload manifest not usable: " + error + L"\n");
    return request;
}
