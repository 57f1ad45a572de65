// Payload manifests of the tests' packages; see PayloadManifestFiles.h.
#include "tests/support/PayloadManifestFiles.h"

#include "resources/installer/PayloadManifestResource.h"
#include "system/ProductFacts.h"
#include "system/Sha256.h"
#include "system/UniqueHandle.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestText.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace testsupport {

namespace {

void ListManifestEntries(const std::wstring& root, const std::wstring& relative,
                         std::vector<std::pair<std::string, std::string>>& entries) {
    WIN32_FIND_DATAW entry{};
    const std::wstring folder = relative.empty() ? root : root + L"\\" + relative;
    CUniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    if (!find) return;
    do {
        const std::wstring name = entry.cFileName;
        if (name.empty() || name[0] == L'.' || ::lstrcmpiW(name.c_str(), kInstallTimeFileName) == 0) continue;
        const std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListManifestEntries(root, path, entries);
            continue;
        }
        const std::string utf8Path = Narrow(path);
        if (IsOemPath(path)) {
            entries.emplace_back(utf8Path, "oem " + utf8Path);
            continue;
        }
        const std::string bytes = ReadFileBytes(root + L"\\" + path);
        entries.emplace_back(utf8Path, "file " + Sha256Hex(Sha256Of(bytes.data(), bytes.size())) + " " +
                                           std::to_string(bytes.size()) + " " + utf8Path);
    } while (::FindNextFileW(find.get(), &entry));
}

}  // namespace

std::string PayloadManifestTextOf(const std::wstring& ventaroFolder) {
    std::vector<std::pair<std::string, std::string>> entries;
    ListManifestEntries(ventaroFolder, L"", entries);
    std::sort(entries.begin(), entries.end());
    std::string text = std::string(kPayloadManifestHeader) + "\n";
    for (const auto& entry : entries) text += entry.second + "\n";
    return text + "end " + std::to_string(entries.size()) + "\n";
}

std::shared_ptr<const CPayloadManifest> PayloadManifestOf(const std::wstring& ventaroFolder) {
    auto manifest = std::make_shared<CPayloadManifest>();
    std::wstring error;
    if (ParsePayloadManifest(PayloadManifestTextOf(ventaroFolder), *manifest, error) != ManifestLoad::Ok) return nullptr;
    return manifest;
}

bool EmbedPayloadManifest(const std::wstring& installerProgram, const std::string& text) {
    HANDLE update = ::BeginUpdateResourceW(installerProgram.c_str(), FALSE);
    if (update == nullptr) return false;
    const bool replaced =
        ::UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(TAVRIN_PAYLOAD_MANIFEST_RESOURCE),
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), const_cast<char*>(text.data()),
                          static_cast<DWORD>(text.size())) != FALSE;
    return ::EndUpdateResourceW(update, replaced ? FALSE : TRUE) != FALSE && replaced;
}

bool EmbedPayloadManifestOfPackage(const std::wstring& package) {
    return EmbedPayloadManifest(package + L"\\Install.exe", PayloadManifestTextOf(package + L"\\Ventaro"));
}

}  // namespace testsupport
