// The payload manifest: the size and SHA-256 of every file of the product tree
// ("Ventaro") as the package step built it, embedded in Install.exe so that a
// signed Install.exe vouches for every byte it installs. A file that lost
// bytes to an incomplete download or to security software is found before
// anything on the machine changes.
//
// The text, UTF-8, one entry a line, lines ending in LF (a CR before it is
// tolerated), written by scripts/lib/payload-manifest.py:
//
//   TavrinIP payload manifest 1
//   file <SHA-256, 64 lower-case hex digits> <size in bytes, decimal> <path>
//   oem <path>
//   end <number of file and oem lines>
//
// <path> is relative to the "Ventaro" folder, components separated by
// backslashes, and runs to the end of the line (it may hold blanks). Entries
// are in tree order: sorted part by part, ignoring case, so that a folder's
// files come together and before those of a later folder; the order is the
// generator's and the reader takes any. The OEM files (kOemFileNames,
// at any depth) are listed by name only: a distributor may change them after
// the build. Entries whose names begin with "." are not listed (the copy skips
// them), nor is "InstallTime.txt" (written at install time). The "end" line
// makes a manifest that was cut short malformed rather than smaller.
#pragma once

#include "installer/CopyTree.h"
#include "system/Sha256.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The first line of every manifest this program understands.
inline constexpr std::string_view kPayloadManifestHeader = "TavrinIP payload manifest 1";
// A size above this is refused as absurd: nothing in a downloaded package
// comes near, and it keeps every sum of sizes far from overflowing.
inline constexpr std::uint64_t kMaxManifestFileSize = std::uint64_t(1) << 32;
inline constexpr size_t kMaxManifestEntries = 1000000;

struct CManifestFile {
    std::wstring relativePath;  // backslashes, as written in the manifest
    bool oem = false;           // listed by name only: its size and digest are not known
    std::uint64_t size = 0;
    CSha256Digest sha256{};
};

struct CPayloadManifest {
    std::vector<CManifestFile> files;  // in the manifest's order

    // The entry whose path equals `relativePath` ignoring case, as the file
    // system compares names; null when none. Fast once the parser has indexed
    // the entries; a manifest put together by hand is searched one by one.
    const CManifestFile* Find(const std::wstring& relativePath) const;

    // Indexes `files` for Find (the parser does it); again after `files` changes.
    void Index();

    std::uint64_t TotalBytes() const noexcept;  // of the entries with a known size

private:
    std::vector<std::pair<std::wstring, size_t>> m_byFoldedPath;  // sorted
};

// Values never change.
enum class ManifestLoad { Ok = 0, Missing = 1, Malformed = 2 };

// Reads a manifest. On failure `manifest` is untouched and `error` names the
// line and what is wrong with it (English, for the log); on success `error`
// is untouched. Refused: another first line, bad hex, a size that is not a
// plain decimal number or is absurd, a path that is empty, absolute, holds a
// drive letter or a ":" stream, "..", an empty or dot-name component, a
// character Windows does not allow in names or a device name, an OEM file
// with a digest or another file without one, an entry twice (ignoring case),
// a wrong or missing "end" line, anything after it. Any thread.
ManifestLoad ParsePayloadManifest(std::string_view text, CPayloadManifest& manifest, std::wstring& error) noexcept;

// The manifest embedded in `module` as the RCDATA resource
// TAVRIN_PAYLOAD_MANIFEST_RESOURCE (resources/installer/PayloadManifestResource.h):
// Missing when the module carries none.
ManifestLoad LoadPayloadManifestFromModule(HMODULE module, CPayloadManifest& manifest, std::wstring& error) noexcept;
// The same for the running program (Install.exe).
ManifestLoad LoadEmbeddedPayloadManifest(CPayloadManifest& manifest, std::wstring& error) noexcept;

// True when the last component of `relativePath` is an OEM file's name: such
// a file in the package is the distributor's, accepted whatever it holds and
// whether the manifest lists it or not.
bool IsOemPath(const std::wstring& relativePath) noexcept;

// What is wrong with one file of the package. Values never change.
enum class PayloadProblemKind {
    None = 0,
    Missing = 1,     // no file at the path
    Shorter = 2,     // fewer bytes than the manifest says
    Longer = 3,      // more bytes than the manifest says
    Different = 4,   // as many bytes, another digest
    Unreadable = 5,  // there but cannot be opened or read as a plain file (locked,
                     // denied, a folder or a link at its path); see `error`
};

struct CPayloadProblem {
    PayloadProblemKind kind = PayloadProblemKind::None;
    std::wstring relativePath;  // as in the manifest
    std::wstring path;          // the file in the package folder
    std::uint64_t expectedSize = 0;
    std::uint64_t actualSize = 0;  // what was found (Shorter, Longer, Different)
    DWORD error = ERROR_SUCCESS;   // the system's code for Missing and Unreadable
};

// Values never change.
enum class PayloadCheck { Ok = 0, Damaged = 1, Cancelled = 2 };

// Checks the package's product tree against the manifest without copying:
// every listed file, in the manifest's order, must be a plain file with the
// listed size and digest; the first that is not ends the check (Damaged) and
// is described in `problem`. OEM files are accepted as they are, and may be
// absent. `extraFiles` receives the relative paths of the files below
// `ventaroFolder` that the manifest does not list (dot-names skipped, as the
// copy skips them; a linked folder is listed itself and never entered); they
// are not a fault. Each file is opened as itself (a link at its path is
// refused) and shared for reading only while it is hashed, so that nobody
// changes it under the check. With `progress`, every file checked adds its
// bytes to doneBytes and one to doneFiles (the totals are the caller's), and a
// stop request ends the check between two reads (Cancelled). `problem` is
// written only for Damaged, `extraFiles` (replaced) for Ok and Damaged,
// neither for Cancelled. Any thread; it reads the disk.
PayloadCheck CheckPackageAgainstManifest(const std::wstring& ventaroFolder, const CPayloadManifest& manifest,
                                         CPayloadProblem& problem, std::vector<std::wstring>& extraFiles,
                                         CCopyControl* progress) noexcept;

// The caption of the box that shows DamagedPackageMessage or MissingManifestMessage.
inline constexpr wchar_t kDamagedPackageCaption[] = L"安装包已损坏";

// The message box text for a damaged package (Chinese, like the other install
// messages): the file, the likely cause, and the request to download again.
std::wstring DamagedPackageMessage(const CPayloadProblem& problem);
// The same for an Install.exe that carries no (readable) manifest.
std::wstring MissingManifestMessage();
// A short English description for the log, e.g. "shorter: 100 of 200 bytes".
std::wstring PayloadProblemText(const CPayloadProblem& problem);
