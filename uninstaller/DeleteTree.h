// Deleting the product folder's tree: depth first, read-only files included,
// links (junctions, symbolic links) removed as links and never followed.
#pragma once

#include <string>

// Deletes everything below `folder`, then `folder` itself. Files lose their
// read-only attribute before their deletion; a link below `folder` (or
// `folder` itself when it is one) is removed as a link, and what it points at
// is never entered. Entries that cannot be deleted (files in use, the running
// program) stay; the walk goes on with the others. Each failure writes a
// diagnostic with the API and error code to standard output. True when
// `folder` is gone at the end.
bool DeleteTree(const std::wstring& folder) noexcept;
