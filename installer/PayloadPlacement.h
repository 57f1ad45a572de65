// Puts a checked, staged product tree in place: every move is announced in
// the journal first (one durable batch), then each file of the product that
// the package replaces is renamed into the rollback folder and the staged
// file is renamed in; a new product folder is the staged tree renamed whole.
// Renames on one volume: cheap, and the product's old files survive byte for
// byte until the install commits.
#pragma once

#include "installer/PayloadStaging.h"
#include "system/SetupJournal.h"

#include <string>

struct CPlacementResult {
    bool ok = false;
    CopyFailure failure = CopyFailure::None;
    std::wstring failedApi;   // "MoveFileExW", "CreateDirectoryW", ...
    std::wstring failedPath;  // the product's file or folder that could not be placed
    DWORD error = ERROR_SUCCESS;
    std::wstring reason;
    unsigned filesReplaced = 0;
    unsigned filesCreated = 0;
};

// A product folder that does not exist yet is the staging folder renamed
// (protected as the product folder is: only administrators may change it).
// Otherwise protects the product folder when standard users could write it,
// then places `staged.stagedFiles` from the journal's staging folder. Stops at the
// first failure; what was done is undone by rolling the journal back.
// Files of the product folder that the package does not carry are never
// touched.
CPlacementResult PlacePayload(CSetupJournal& journal, const CStagingResult& staged) noexcept;
