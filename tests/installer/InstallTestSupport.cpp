// The product tree of the installer tests; see InstallTestSupport.h.
#include "tests/installer/InstallTestSupport.h"

#include "tests/support/TestFiles.h"

#include "system/ProductFacts.h"
#include "system/SetupJournal.h"
#include "system/ShellShortcuts.h"
#include "tests/support/PayloadManifestFiles.h"
#include "tests/support/TestRegistry.h"
#include "tests/support/TestText.h"
#include "system/UniqueHandle.h"

#include <algorithm>

namespace installtest {

using testsupport::WriteFileBytes;

// Writes ten files, each holding `tag`, so a test can tell which copy of the tree it sees; the
// nested paths go straight to WriteFileBytes with no folder made here first.
void MakeProductTree(const std::wstring& source, const std::string& tag) {
    WriteFileBytes(source + L"\\TavrinIP.exe", "product program " + tag);
    WriteFileBytes(source + L"\\UnInstall.exe", "uninstaller " + tag);
    WriteFileBytes(source + L"\\Uninstall.bat", "@echo off\r\nrem " + tag + "\r\n");
    WriteFileBytes(source + L"\\nordecka.ini", "[oem]\r\nname=" + tag + "\r\n");
    WriteFileBytes(source + L"\\oem_file_name.ini", "[file]\r\nname=" + tag + "\r\n");
    WriteFileBytes(source + L"\\Install\\TavrinIP\\UnInstall.xml", "<layout tag=\"" + tag + "\"/>");
    WriteFileBytes(source + L"\\data\\lang\\zh-CN.txt", "lang " + tag);
    // The three dot-named entries from here on are the ones InstalledProductFiles leaves out, so a
    // correct install copies seven of these ten files.
    WriteFileBytes(source + L"\\.hidden", "hidden " + tag);
    WriteFileBytes(source + L"\\.cache\\state.txt", "cache " + tag);
    WriteFileBytes(source + L"\\data\\.config", "config " + tag);
}

std::vector<std::wstring> InstalledProductFiles() {
    std::vector<std::wstring> files = {
        L"Install\\TavrinIP\\UnInstall.xml", L"TavrinIP.exe", L"UnInstall.exe", L"Uninstall.bat",
        L"data\\lang\\zh-CN.txt", L"nordecka.ini", L"oem_file_name.ini",
    };
    // Sorting uses ordinal wchar_t order, so upper case sorts before lower: "UnInstall.exe" comes
    // before "Uninstall.bat" because 'I' (0x49) is below 'i' (0x69), and "data\..." sorts after
    // every name that starts with a capital.
    std::sort(files.begin(), files.end());
    return files;
}

std::shared_ptr<const CPayloadManifest> ManifestOfFolder(const std::wstring& ventaroFolder) {
    return testsupport::PayloadManifestOf(ventaroFolder);
}

}  // namespace installtest

namespace installtest {

namespace {

// Gives two lowercase hex digits per byte, high nibble first: the byte 0x3A gives "3a", and a size
// of 0 gives an empty string.
std::wstring HexOfBytes(const BYTE* data, DWORD size) {
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring hex;
    for (DWORD i = 0; i < size; ++i) {
        hex += kDigits[data[i] >> 4];
        hex += kDigits[data[i] & 15];
    }
    return hex;
}

// Appends one line per difference, in key order. First come the expected names that are missing or
// hold other bytes, with both values cut to 60 bytes. Then come the actual names that expected
// lacks.
void AddDifferences(const std::map<std::wstring, std::string>& actual,
                    const std::map<std::wstring, std::string>& expected, const char* what, std::string& out) {
    for (const auto& [name, bytes] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) out += std::string(what) + " missing: " + testsupport::Narrow(name) + "\n";
        else if (found->second != bytes)
            out += std::string(what) + " differs: " + testsupport::Narrow(name) + " (\"" + found->second.substr(0, 60) +
                   "\" instead of \"" + bytes.substr(0, 60) + "\")\n";
    }
    for (const auto& [name, bytes] : actual)
        if (expected.count(name) == 0) out += std::string(what) + " extra: " + testsupport::Narrow(name) + "\n";
}

}  // namespace

std::vector<std::wstring> ProductShortcutFiles() {
    const struct {
        int folderId;
        const wchar_t* name;
    } shortcuts[] = {{kFolderDesktop, kProductShortcutName},
                     {kFolderCommonPrograms, kProductShortcutName},
                     {kFolderCommonPrograms, kUninstallerShortcutName},
                     {kFolderAppData, kProductShortcutName}};
    std::vector<std::wstring> files;
    for (const auto& shortcut : shortcuts) {
        std::wstring file;
        // A shortcut whose location can't be resolved is dropped, so the list may hold fewer than
        // four entries.
        if (ResolveShortcutFile(shortcut.folderId, shortcut.name, file)) files.push_back(file);
    }
    return files;
}

CMachineState ReadMachineState(const std::wstring& installPath) {
    CMachineState state;
    // Keys are the paths ListFiles gives relative to this product folder.
    const std::wstring product = installPath + L"\\Ventaro";
    for (const std::wstring& file : testsupport::ListFiles(product))
        state.productFiles[file] = testsupport::ReadFileBytes(product + L"\\" + file);

    CUniqueRegKey key;
    // If the key can't be opened, hasUninstallEntry stays false and uninstallEntry stays empty.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKeyPath, 0, KEY_QUERY_VALUE, key.put()) == ERROR_SUCCESS) {
        state.hasUninstallEntry = true;
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            BYTE data[4096];
            // Both lengths are reset each round because RegEnumValueW overwrites them with what it
            // read: nameLength in characters without the terminator, size in bytes.
            DWORD nameLength = 256;
            DWORD size = sizeof(data);
            DWORD type = 0;
            // Enumeration ends at the first index that doesn't return ERROR_SUCCESS.
            if (::RegEnumValueW(key.get(), i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
            // Each value is stored as its type, a colon and its hex data: a REG_DWORD (type 4) of
            // 1, kept little-endian, reads "4:01000000".
            state.uninstallEntry[std::wstring(name, nameLength)] = std::to_wstring(type) + L":" + HexOfBytes(data, size);
        }
    }
    std::wstring place;
    // The "<absent>" marker keeps a missing value apart from one that is present but empty.
    state.installPlace = testsupport::ReadRegString(HKEY_CURRENT_USER, kInstallPlaceKey, kInstallPlaceValue, place)
                             ? place
                             : L"<absent>";
    std::vector<std::wstring> shortcutFolders;
    for (const std::wstring& file : ProductShortcutFiles()) {
        state.shortcuts[file] = testsupport::Exists(file) ? testsupport::ReadFileBytes(file) : "<absent>";
        // The folder is everything before the last backslash; each folder is kept once, so the
        // scan below visits it once however many shortcuts share it.
        const std::wstring folder = file.substr(0, file.rfind(L'\\'));
        if (std::find(shortcutFolders.begin(), shortcutFolders.end(), folder) == shortcutFolders.end())
            shortcutFolders.push_back(folder);
    }
    // A shortcut moved aside for a rollback and never put back or deleted.
    for (const std::wstring& folder : shortcutFolders) {
        WIN32_FIND_DATAW entry{};
        CUniqueFindHandle find(::FindFirstFileW((folder + L"\\*.setup-*").c_str(), &entry));
        if (find) {
            // The do-while records the match FindFirstFileW already returned before asking
            // FindNextFileW for more.
            do state.leftovers.push_back(folder + L"\\" + entry.cFileName);
            while (::FindNextFileW(find.get(), &entry));
        }
    }
    // rfind with position 0 is a prefix test; the no-backslash condition keeps only entries that
    // sit directly in installPath.
    for (const std::wstring& entry : testsupport::ListTree(installPath))
        if (entry.rfind(L".Ventaro.setup-", 0) == 0 && entry.find(L'\\') == std::wstring::npos)
            state.leftovers.push_back(entry);
    if (HasInterruptedSetup()) state.leftovers.push_back(L"journal pointer");
    return state;
}

// Every field takes part; leftovers is a vector, so the same leftovers found in another order
// compare unequal.
bool CMachineState::operator==(const CMachineState& other) const {
    return productFiles == other.productFiles && uninstallEntry == other.uninstallEntry &&
           hasUninstallEntry == other.hasUninstallEntry && installPlace == other.installPlace &&
           shortcuts == other.shortcuts && leftovers == other.leftovers;
}

std::string CMachineState::DifferencesFrom(const CMachineState& expected) const {
    std::string out;
    AddDifferences(productFiles, expected.productFiles, "file", out);
    std::map<std::wstring, std::string> actualValues;
    std::map<std::wstring, std::string> expectedValues;
    // Values are narrowed to std::string so that AddDifferences can compare them like the other
    // maps.
    for (const auto& [name, value] : uninstallEntry) actualValues[name] = testsupport::Narrow(value);
    for (const auto& [name, value] : expected.uninstallEntry) expectedValues[name] = testsupport::Narrow(value);
    AddDifferences(actualValues, expectedValues, "uninstall value", out);
    if (hasUninstallEntry != expected.hasUninstallEntry) out += "uninstall entry presence differs\n";
    if (installPlace != expected.installPlace)
        out += "InstallPlace: " + testsupport::Narrow(installPlace) + " instead of " +
               testsupport::Narrow(expected.installPlace) + "\n";
    AddDifferences(shortcuts, expected.shortcuts, "shortcut", out);
    // Every leftover of this state is listed, whether or not expected holds it too.
    for (const std::wstring& leftover : leftovers) out += "left over: " + testsupport::Narrow(leftover) + "\n";
    return out;
}

}  // namespace installtest
