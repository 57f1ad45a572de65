// The install sequence on a worker of its own. The window starts it at the
// install click, reads its figures on every progress tick, may
// hold it while it asks the user something, may stop it, and learns of its end
// by a posted message. The window owns the job; the worker only borrows it,
// and the job's destructor waits for the worker.
#pragma once

#include "installer/InstallSequence.h"
#include "system/UniqueHandle.h"

#include <atomic>
#include <cstdint>
#include <string>

// The install worker's news to its window (PostMessageW; never sent to
// another process).
inline constexpr UINT kMsgInstallNotice = WM_APP + 1;    // lParam: heap CInstallNotice*, the receiver frees it
inline constexpr UINT kMsgInstallFinished = WM_APP + 2;  // the worker has ended; its outcome is final

// PercentDone's share of the copy into staging and the placement; above it
// the product's files are in place and it is being registered.
inline constexpr int kCopySharePercent = 90;

// A message box that the install wants shown (kMsgInstallNotice's lParam).
struct CInstallNotice {
    std::wstring text;
    std::wstring caption;
};

class CInstallJob {
public:
    CInstallJob() = default;
    CInstallJob(const CInstallJob&) = delete;
    CInstallJob& operator=(const CInstallJob&) = delete;
    // Asks a running worker to stop and waits for it: for the program's end,
    // when no window is shown any more.
    ~CInstallJob();

    // Starts the worker, once: it writes the click's marker into the
    // package, runs the install sequence for `typedInstallPath` with the real
    // actions (which stop a running product once the package has been
    // checked), then posts kMsgInstallFinished to `window`. The sequence's
    // message boxes are posted to `window` as kMsgInstallNotice. False when
    // no thread could be started.
    bool Start(HWND window, const std::wstring& typedInstallPath, std::int64_t clickTime) noexcept;

    bool IsStarted() const noexcept { return m_hThread.valid(); }
    // Started and its outcome not yet final.
    bool IsRunning() const noexcept { return IsStarted() && !IsFinished(); }
    bool IsFinished() const noexcept { return m_bFinished.load(); }

    // How much of the install is done, 0 to 100: the copy's bytes and files
    // against the totals counted before it began, then registration and
    // links. 100 only once the outcome is final; never goes back.
    int PercentDone() const noexcept;

    // Between two files the copy waits while held (the window asks the user).
    void Hold() noexcept { m_copyControl.Hold(); }
    void Resume() noexcept { m_copyControl.Resume(); }
    // Ends the install before its next file or step and undoes everything
    // it did; too late once it has committed (the install then completes).
    void RequestStop() noexcept { m_copyControl.RequestStop(); }
    // A stop can still undo the install: not yet committed.
    bool CanStillStop() const noexcept {
        const InstallStage stage = m_stage.load();
        return IsRunning() && stage != InstallStage::Committed && stage != InstallStage::Finished;
    }

    // The outcome; meaningful once IsFinished().
    const CInstallOutcome& Outcome() const noexcept { return m_outcome; }

private:
    void Run(HWND window, const std::wstring& typedInstallPath, std::int64_t clickTime) noexcept;

    CCopyControl m_copyControl;
    std::atomic<InstallStage> m_stage{InstallStage::NotStarted};
    std::atomic<bool> m_bFinished{false};
    CInstallOutcome m_outcome;  // written by the worker before m_bFinished is set
    CUniqueHandle m_hThread;
};

// The text and caption of the question asked when the window is closed while
// the install runs.
inline constexpr wchar_t kStopInstallQuestion[] =
    L"安装尚未完成。\n\n是否停止安装？停止后，本次安装所做的全部更改都将撤销，电脑恢复到安装前的状态。";
// Shown instead once the install has committed: it only clears up now.
inline constexpr wchar_t kInstallFinishingNotice[] = L"安装即将完成，请稍候。";
inline constexpr wchar_t kStopInstallCaption[] = L"安装程序";
