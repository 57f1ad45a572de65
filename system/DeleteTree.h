// Deleting the product folder's tree: depth first, read-only files included,
// links (junctions, symbolic links) removed as links and never followed.
// Every decision is taken on a handle, never on a name read earlier: a
// standard program that can write the folder may swap a subfolder for a
// link between the listing and the deletion.
#pragma once

#include <functional>
#include <string>

// Test seams of DeleteTree. The callback runs on the deleting thread.
struct CDeleteTreeHooks {
    // Called with a folder's path once it is open and listed, before any of
    // its entries is handled.
    std::function<void(const std::wstring& folder)> afterListing;
};

// Deletes everything below `folder`, then `folder` itself. Each folder is
// opened as itself (FILE_FLAG_OPEN_REPARSE_POINT, held without delete
// sharing so that it cannot be renamed away meanwhile), checked through
// that handle, listed through it, and its entries are opened relative to it
// (NtOpenFile) and deleted through their own handles. Files lose their
// read-only attribute first. A link opened as itself (Windows) is deleted as
// a link; a link that the system resolves on open (Wine's host symbolic
// links, whose deletion by any call removes their target) is left in place
// and logged. What a link points at is never entered. Entries that cannot be
// deleted (files in use, the running program) stay; the walk goes on with the
// others. Each failure writes a diagnostic with the call, the path and the
// system's reason. True when `folder` is gone at the end.
bool DeleteTree(const std::wstring& folder, const CDeleteTreeHooks* hooks = nullptr) noexcept;
