// Payload manifests for the test's own packages: the text the package step
// would write for a product tree as it is now, and that text built into a
// copy of Install.exe the way the build does, so that a test that makes its
// own product tree installs it like a build of that tree.
#pragma once

#include "installer/PayloadManifest.h"

#include <memory>
#include <string>

namespace testsupport {

// The manifest text of `ventaroFolder`: every file's size and SHA-256, OEM
// files by name, dot-names and "InstallTime.txt" left out, sorted by the
// UTF-8 bytes of the paths.
std::string PayloadManifestTextOf(const std::wstring& ventaroFolder);

// The same, parsed.
std::shared_ptr<const CPayloadManifest> PayloadManifestOf(const std::wstring& ventaroFolder);

// Replaces the manifest resource of `installerProgram` with `text`. True
// when the program was rewritten.
bool EmbedPayloadManifest(const std::wstring& installerProgram, const std::string& text);

// The manifest of `package`\Ventaro built into `package`\Install.exe.
bool EmbedPayloadManifestOfPackage(const std::wstring& package);

}  // namespace testsupport
