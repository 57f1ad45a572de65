// The checking copy: the package's product tree is copied into the
// transaction's staging folder file by file in the manifest's order, and
// every byte written is hashed on the way. A file that is missing, shorter,
// longer or different from what the manifest says ends it as a damaged
// package, and the product folder has not been touched. What was checked is
// what was written: a program that changes the package folder meanwhile
// cannot slip a file past the check.
#pragma once

#include "installer/CopyTree.h"
#include "installer/PayloadManifest.h"
#include "system/SetupJournal.h"

#include <cstdint>
#include <string>
#include <vector>

struct CStagingResult {
    bool ok = false;
    bool cancelled = false;         // stopped on request (CCopyControl)
    bool damaged = false;           // the package does not match its manifest: `problem` says where
    CPayloadProblem problem;
    // A failure that is not the package's (full drive, a folder that cannot
    // be made): what kind, which call, on what, and why.
    CopyFailure failure = CopyFailure::None;
    std::wstring failedApi;
    std::wstring failedPath;
    DWORD error = ERROR_SUCCESS;
    std::wstring reason;
    // Relative paths, in install order: files now in staging, and OEM files
    // kept as the product folder holds them.
    std::vector<std::wstring> stagedFiles;
    std::vector<std::wstring> keptOemFiles;
    // Files of the package that the manifest does not list: not installed.
    std::vector<std::wstring> extraFiles;
    std::uint64_t bytes = 0;        // size of the installed tree once placed (staged and kept files)
};

// Copies the files `manifest` lists from `packageFolder` (the package's
// "Ventaro") into `stagingFolder`, checking each against the manifest. OEM
// files are kept when `productFolder` already holds them (nothing staged)
// and otherwise staged unchecked; dot-names are never in a manifest. With
// `control`, the totals are known at once and each file is reported; a stop
// ends the copy before the next file. `checkpoint` is called before each
// file. Any thread; logs every refused file.
CStagingResult StagePayload(const std::wstring& packageFolder, const std::wstring& productFolder,
                            const CPayloadManifest& manifest, const std::wstring& stagingFolder,
                            CCopyControl* control, const JournalCheckpoint& checkpoint = nullptr) noexcept;
