// Links that tests plant to check that nothing follows them: a junction where
// the system makes one, otherwise under Wine a host symbolic link made with
// the host's "ln -s" through the Z: drive (Wine's CreateSymbolicLinkW makes a
// plain empty file and reports success).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>

namespace testsupport {

// Host path of a Windows path under Wine (wine_get_unix_file_name); empty
// elsewhere.
std::string HostPath(const std::wstring& path);

enum class LinkKind { None, Junction, HostSymlink };

// Makes `link` a link to the folder `target`: a junction
// (FSCTL_SET_REPARSE_POINT) where the system supports one, otherwise a host
// symbolic link.
LinkKind CreateFolderLink(const std::wstring& link, const std::wstring& target);
const char* LinkKindName(LinkKind kind);

// A symbolic link to the file `target` at `link` (which may dangle): the
// system's own call outside Wine, a host link under Wine.
bool MakeFileLink(const std::wstring& link, const std::wstring& target);

// Removes the link at `path` itself (attributes as listed), never what it
// leads to: a link to a file under Wine through the host's "rm", and a link
// to a folder through it when Wine cannot remove it (one that holds files).
// Judged while the target exists: a dangling link is not listed under Wine,
// so its going cannot be seen. True when the name is gone.
bool RemoveLinkItself(const std::wstring& path, DWORD attributes);

}  // namespace testsupport
