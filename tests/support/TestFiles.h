// Files and folders of the test programs, all on UTF-16 paths: where the
// test program and its helpers are, small files written and read whole,
// trees listed, copied and removed (links removed, never followed), and
// bounded waits for a file that another process makes or deletes.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// The temp folder, without a trailing backslash.
std::wstring TempFolder();
// Folder of the running test program (the build's bin folder, where the
// helper programs are built), without a trailing backslash.
std::wstring TestProgramFolder();
// A helper program or file beside the test program.
std::wstring HelperPath(const std::wstring& fileName);

bool Exists(const std::wstring& path);
bool IsFolder(const std::wstring& path);
// Creates `folder` and its missing parents; true when it is a folder now.
bool MakeFolders(const std::wstring& folder);

// Creates the parent folders as needed, writes `bytes` (replacing what was
// there) and then sets `attributes`.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
// The whole file; empty when it cannot be opened. Shares every access, so a
// file that a program under test holds open can be read.
std::string ReadFileBytes(const std::wstring& path);

// Every file below `root`, relative ("data\lang\zh-CN.txt"), sorted.
std::vector<std::wstring> ListFiles(const std::wstring& root);
// Every entry below `root` (files, folders and links), relative, sorted; a
// link is listed but never entered. markFolders: folders end with "\".
std::vector<std::wstring> ListTree(const std::wstring& root, bool markFolders = false);

// Copies the tree `from` into `to` (created when missing), dot-named entries
// included. False on the first failure.
bool CopyFolderTree(const std::wstring& from, const std::wstring& to);

// Removes a file, link or folder tree; read-only attributes are cleared and
// links are removed as links, never followed (Wine's host symbolic links
// included).
void RemoveTree(const std::wstring& path);

// Waits (bounded) until `path` is gone / present. True when it is.
bool WaitUntilGone(const std::wstring& path, DWORD timeoutMs);
bool WaitUntilPresent(const std::wstring& path, DWORD timeoutMs);

// Waits until the file holds at least `lines` complete lines, for at most
// `limitMs` (a generous bound for a child that was started, not a speed
// test). Returns the content read last.
std::string WaitForLines(const std::wstring& path, std::size_t lines, DWORD limitMs = 20000);
// The lines of `content`, split at "\n" with a "\r" before it dropped.
std::vector<std::string> SplitLines(const std::string& content);

}  // namespace testsupport
