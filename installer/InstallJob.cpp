// The install on a worker; see InstallJob.h.
#include "installer/InstallJob.h"

#include "installer/InstallTime.h"
#include "system/DiagnosticLog.h"
#include "system/ProductFacts.h"
#include "system/WorkerThread.h"

#include <memory>

namespace {

// A file costs about as much as this many bytes to copy, whatever its size:
// the copy's share of the work counts both.
constexpr std::uint64_t kFileWeightBytes = 16 * 1024;
// Shares of the whole install: the copy, then the marker and the uninstall
// entry, then the links and "InstallPlace".
constexpr int kRegisteringPercent = 93;
constexpr int kLinkingPercent = 97;
constexpr int kCommittedPercent = 99;

}  // namespace

CInstallJob::~CInstallJob() {
    if (m_hThread) {
        m_copyControl.RequestStop();
        ::WaitForSingleObject(m_hThread.get(), INFINITE);
    }
}

bool CInstallJob::Start(HWND window, const std::wstring& typedInstallPath, std::int64_t clickTime) noexcept {
    if (m_hThread) return false;
    try {
        m_hThread = StartWorkerThread([this, window, typedInstallPath, clickTime] {
            Run(window, typedInstallPath, clickTime);
        });
    } catch (...) {
        return false;
    }
    return m_hThread.valid();
}

void CInstallJob::Run(HWND window, const std::wstring& typedInstallPath, std::int64_t clickTime) noexcept {
    try {
        WriteSourceInstallTime(clickTime);
        CInstallRequest request = MakeInstallRequest(typedInstallPath, clickTime);
        request.copyControl = &m_copyControl;
        request.stage = &m_stage;
        CInstallActions actions = DefaultInstallActions();
        // The window shows the boxes, owned by itself; the sequence goes on.
        actions.showMessage = [window](const std::wstring& text, const std::wstring& caption) {
            auto notice = std::make_unique<CInstallNotice>(CInstallNotice{text, caption});
            if (::PostMessageW(window, kMsgInstallNotice, 0, reinterpret_cast<LPARAM>(notice.get())))
                notice.release();
        };
        m_outcome = RunInstallSequence(request, actions);
    } catch (...) {
        m_outcome.status = InstallStatus::CopyFailed;
        m_outcome.message = L"安装失败：内存不足。";
        LogDiagnostic(L"install worker aborted: out of memory\n");
    }
    m_stage.store(InstallStage::Finished);
    m_bFinished.store(true);
    ::PostMessageW(window, kMsgInstallFinished, 0, 0);
}

int CInstallJob::PercentDone() const noexcept {
    if (m_bFinished.load()) return 100;
    switch (m_stage.load()) {
        case InstallStage::NotStarted:
            return 0;
        case InstallStage::Copying: {
            if (!m_copyControl.counted.load()) return 0;
            const std::uint64_t total =
                m_copyControl.totalBytes.load() + kFileWeightBytes * m_copyControl.totalFiles.load();
            const std::uint64_t done =
                m_copyControl.doneBytes.load() + kFileWeightBytes * m_copyControl.doneFiles.load();
            if (total == 0) return kCopySharePercent;
            const std::uint64_t share = (done >= total ? total : done) * kCopySharePercent / total;
            return static_cast<int>(share);
        }
        case InstallStage::Registering:
            return kRegisteringPercent;
        case InstallStage::Linking:
            return kLinkingPercent;
        case InstallStage::Committed:
            return kCommittedPercent;
        case InstallStage::Finished:
        default:
            return 100;
    }
}
