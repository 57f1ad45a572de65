// The first thing either program does when a run before it died in the
// middle of an install: finish that run's rollback, with a small window that
// tells the user the setup is repairing, before the wizard or anything else
// starts.
#pragma once

#include "system/SetupJournal.h"

// When a dead run's journal is named in the registry, replays it on a worker
// (RecoverInterruptedSetup) while the calling thread keeps a window saying so
// answered; with `showWindow` false (a silent run) no window appears.
// NothingToDo at once otherwise. Call on the program's UI thread, after the
// setup lock is held.
SetupRecovery RepairInterruptedSetup(bool showWindow) noexcept;

// The repair window's title and text.
inline constexpr wchar_t kRepairWindowTitle[] = L"正在修复";
inline constexpr wchar_t kRepairWindowText[] = L"上次安装没有完成，正在恢复到安装前的状态，请稍候……";
