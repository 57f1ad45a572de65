// The protected folder DACL as the code hands it to CreateDirectoryW (Wine
// keeps no DACL it would enforce and reads back another one, so the
// descriptor is read from the call's SECURITY_ATTRIBUTES), the judgement of
// DACLs that let standard programs write, and folders opened as themselves.
#include "system/FolderHandle.h"
#include "system/FolderSecurity.h"
#include "system/PathText.h"
#include "system/UniqueHandle.h"

#include "tests/support/HostLinks.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

#include <sddl.h>

#include <vector>

using namespace testsupport;

namespace {

// One ACE as read back from a DACL. Every field takes part in the comparison, so a whole recorded
// list can be checked against the expected list with one EXPECT_EQ. The SID is kept as text so
// that a mismatch prints readably.
struct SeenAce {
    BYTE type;
    BYTE flags;
    DWORD mask;
    std::wstring sid;  // string form, "S-1-5-18"
    bool operator==(const SeenAce& other) const {
        return type == other.type && flags == other.flags && mask == other.mask && sid == other.sid;
    }
};

std::wstring SidText(PSID sid) {
    CUniqueLocalMemory text;
    // Gives "?" when the conversion fails, so a SID that can't be converted never equals the text
    // of a real SID.
    if (!::ConvertSidToStringSidW(sid, reinterpret_cast<wchar_t**>(text.put()))) return L"?";
    return static_cast<const wchar_t*>(text.get());
}

std::wstring WellKnown(WELL_KNOWN_SID_TYPE type) {
    // No domain SID is passed, so only SIDs that need no domain can be built. The buffer has the
    // largest size a SID can take. The function gives empty text when creation fails.
    BYTE sid[SECURITY_MAX_SID_SIZE] = {};
    DWORD size = sizeof(sid);
    if (!::CreateWellKnownSid(type, nullptr, sid, &size)) return L"";
    return SidText(sid);
}

// What a CreateDirectoryW call was handed, copied out before the call.
struct SeenCall {
    // These defaults are set so that a hook which never records anything fails the test: inherit
    // starts TRUE and ownerSet starts true, the opposite of what the test expects.
    int calls = 0;
    bool attributesGiven = false;
    DWORD length = 0;
    BOOL inherit = TRUE;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    bool daclPresent = false;
    bool ownerSet = true;
    std::vector<SeenAce> aces;
};
// Global because the hook is a plain function pointer with no context argument. Each test resets
// it before it makes the call.
SeenCall g_seen;

// Visits every ACE by index. It gives an empty list for a null ACL or for an ACL whose size can't
// be read, and it stops at the first ACE that GetAce can't fetch.
std::vector<SeenAce> AcesOf(PACL acl) {
    std::vector<SeenAce> aces;
    ACL_SIZE_INFORMATION size{};
    if (!acl || !::GetAclInformation(acl, &size, sizeof(size), AclSizeInformation)) return aces;
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* raw = nullptr;
        if (!::GetAce(acl, i, &raw)) break;
        // Deny ACEs share the ACCESS_ALLOWED_ACE layout for the header, the mask and SidStart, so
        // one cast reads both kinds.
        const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
        aces.push_back({ace->Header.AceType, ace->Header.AceFlags, ace->Mask,
                        SidText(const_cast<DWORD*>(&ace->SidStart))});
    }
    return aces;
}

// Copies out what the call was handed and then forwards to the real CreateDirectoryW. The test
// therefore sees the descriptor as it was passed, not as the file system later reports it.
BOOL WINAPI RecordingCreateDirectory(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
    ++g_seen.calls;
    g_seen.attributesGiven = attributes != nullptr;
    if (attributes) {
        g_seen.length = attributes->nLength;
        g_seen.inherit = attributes->bInheritHandle;
        PSECURITY_DESCRIPTOR descriptor = attributes->lpSecurityDescriptor;
        DWORD revision = 0;
        ::GetSecurityDescriptorControl(descriptor, &g_seen.control, &revision);
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
        g_seen.daclPresent = present != FALSE;
        g_seen.aces = AcesOf(dacl);
        PSID owner = nullptr;
        ::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted);
        // Null here means the descriptor names no owner.
        g_seen.ownerSet = owner != nullptr;
    }
    // The real call gets the same attributes, so the folder is made with exactly the descriptor
    // that was recorded.
    return ::CreateDirectoryW(path, attributes);
}

// Object and container inheritance together: each ACE carries over to files and subfolders created
// inside the folder.
constexpr BYTE kInherited = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

TEST(CreateProtectedFolder, HandsTheProtectedDaclToTheCreationItself) {
    CScratchFolder scratch(L"FolderSecurity");
    const std::wstring folder = scratch / L"protected";
    // Reset so that calls counts only the call made in this test.
    g_seen = SeenCall();
    // The create function is a parameter, and that is how the recording hook gets in ahead of the
    // real API.
    ASSERT_TRUE(CreateProtectedFolder(folder, RecordingCreateDirectory));
    EXPECT_TRUE(IsExistingFolder(folder));

    EXPECT_EQ(g_seen.calls, 1) << "one call: the folder is never made first and secured later";
    ASSERT_TRUE(g_seen.attributesGiven);
    EXPECT_EQ(g_seen.length, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_FALSE(g_seen.inherit);
    EXPECT_TRUE(g_seen.daclPresent);
    // SE_DACL_PROTECTED stops inheritable ACEs of the parent from being merged into this DACL.
    EXPECT_TRUE(g_seen.control & SE_DACL_PROTECTED) << "nothing inherited from the parent";
    EXPECT_FALSE(g_seen.ownerSet) << "the creator's token decides the owner";
    // Order matters because vectors compare element by element: SYSTEM and Administrators with
    // full access first, then Users with read and execute.
    const std::vector<SeenAce> expected = {
        {ACCESS_ALLOWED_ACE_TYPE, kInherited, FILE_ALL_ACCESS, WellKnown(WinLocalSystemSid)},
        {ACCESS_ALLOWED_ACE_TYPE, kInherited, FILE_ALL_ACCESS, WellKnown(WinBuiltinAdministratorsSid)},
        {ACCESS_ALLOWED_ACE_TYPE, kInherited, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, WellKnown(WinBuiltinUsersSid)},
    };
    EXPECT_EQ(g_seen.aces, expected);
    // Checks the Users ACE bit by bit, naming every write, delete and permission-changing right,
    // so no such right can hide inside the expected mask.
    for (const SeenAce& ace : g_seen.aces) {
        if (ace.sid == WellKnown(WinBuiltinUsersSid)) {
            EXPECT_EQ(ace.mask & (FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                  FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER),
                      0u);
        }
    }
}

TEST(CreateProtectedFolder, RefusesAFolderThatIsAlreadyThere) {
    CScratchFolder scratch(L"FolderSecurity");
    const std::wstring folder = scratch / L"squatted";
    // Writing the file makes the folder exist before the call.
    ASSERT_TRUE(WriteFileBytes(folder + L"\\planted.bat", "echo planted"));
    EXPECT_FALSE(CreateProtectedFolder(folder));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The planted file is unchanged, so a folder that was already there is neither taken over nor
    // emptied.
    EXPECT_EQ(ReadFileBytes(folder + L"\\planted.bat"), "echo planted");
    // An empty path is refused as well.
    EXPECT_FALSE(CreateProtectedFolder(L""));
}

// ---- DaclLetsUsersWrite ------------------------------------------------------

struct CAceEntry {
    // WinNullSid serves only as a marker here; BuildAcl puts the process token's user SID in its
    // place.
    WELL_KNOWN_SID_TYPE sid;  // WinNullSid stands for the calling user's own SID
    DWORD mask;
    BYTE flags;
    bool deny;
};

struct DaclCase {
    const char* name;
    std::vector<CAceEntry> aces;
    bool writable;
};

// Reads the process token's user SID with a single query into a fixed 512-byte buffer. Gives an
// empty vector if either step fails.
std::vector<BYTE> UserSid() {
    std::vector<BYTE> sid;
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return sid;
    CUniqueHandle token(rawToken);
    std::vector<BYTE> buffer(512);
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size)) {
        return sid;
    }
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    // Copied out because the SID points into buffer, which is freed when the function returns.
    sid.assign(static_cast<BYTE*>(user), static_cast<BYTE*>(user) + ::GetLengthSid(user));
    return sid;
}

// Adds the ACEs in the order given, so a case controls where its allow and deny entries sit. An
// empty entry list gives an initialised ACL with no ACEs, which is not the same as a null DACL.
std::vector<BYTE> BuildAcl(const std::vector<CAceEntry>& entries) {
    std::vector<BYTE> acl(2048, 0);
    ::InitializeAcl(reinterpret_cast<PACL>(acl.data()), static_cast<DWORD>(acl.size()), ACL_REVISION);
    for (const CAceEntry& entry : entries) {
        std::vector<BYTE> sid;
        if (entry.sid == WinNullSid) {
            sid = UserSid();
        } else {
            sid.assign(SECURITY_MAX_SID_SIZE, 0);
            DWORD size = SECURITY_MAX_SID_SIZE;
            ::CreateWellKnownSid(entry.sid, nullptr, sid.data(), &size);
        }
        if (entry.deny) {
            ::AddAccessDeniedAceEx(reinterpret_cast<PACL>(acl.data()), ACL_REVISION, entry.flags, entry.mask, sid.data());
        } else {
            ::AddAccessAllowedAceEx(reinterpret_cast<PACL>(acl.data()), ACL_REVISION, entry.flags, entry.mask,
                                    sid.data());
        }
    }
    return acl;
}

// Read, write and execute plus DELETE.
constexpr DWORD kModify = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE | DELETE;
constexpr DWORD kReadExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// The cases show the judge's rules. An inherit-only write grant to Users still counts, while an
// inherit-only CREATOR OWNER grant counts only when it is on the folder itself. A deny ACE alone
// and an empty DACL grant nothing.
TEST(DaclLetsUsersWrite, JudgesEachKindOfGrant) {
    const DaclCase cases[] = {
        {"the protected DACL",
         {{WinLocalSystemSid, FILE_ALL_ACCESS, kInherited, false},
          {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, kInherited, false},
          {WinBuiltinUsersSid, kReadExecute, kInherited, false}},
         false},
        {"a drive root's Authenticated Users: Modify",
         {{WinBuiltinAdministratorsSid, FILE_ALL_ACCESS, kInherited, false},
          {WinAuthenticatedUserSid, kModify, kInherited, false}},
         true},
        {"Everyone may read only", {{WinWorldSid, kReadExecute, kInherited, false}}, false},
        {"Users may add files", {{WinBuiltinUsersSid, FILE_ADD_FILE, CONTAINER_INHERIT_ACE, false}}, true},
        {"the user's own SID may write attributes", {{WinNullSid, FILE_WRITE_ATTRIBUTES, 0, false}}, true},
        {"Users hold a generic write on children only",
         {{WinBuiltinUsersSid, GENERIC_WRITE, kInherited | INHERIT_ONLY_ACE, false}},
         true},
        {"Everyone may rewrite the DACL", {{WinWorldSid, WRITE_DAC, 0, false}}, true},
        {"CREATOR OWNER full control on children only",
         {{WinCreatorOwnerSid, GENERIC_ALL, kInherited | INHERIT_ONLY_ACE, false}},
         false},
        {"CREATOR OWNER full control on the folder itself", {{WinCreatorOwnerSid, GENERIC_ALL, 0, false}}, true},
        {"a deny ACE alone", {{WinWorldSid, FILE_ALL_ACCESS, 0, true}}, false},
        {"an empty DACL", {}, false},
    };
    for (const DaclCase& item : cases) {
        std::vector<BYTE> acl = BuildAcl(item.aces);
        // The case name is printed on failure so the failing grant can be found.
        EXPECT_EQ(DaclLetsUsersWrite(reinterpret_cast<PACL>(acl.data())), item.writable) << item.name;
    }
    // A null DACL means no access check at all.
    EXPECT_TRUE(DaclLetsUsersWrite(nullptr)) << "a null DACL grants everything";
}

TEST(DaclLetsUsersWrite, TheBuiltDescriptorIsNotWritableByUsers) {
    CProtectedFolderSecurity security;
    ASSERT_TRUE(security.ok());
    // The judge is applied to the very DACL the protected-folder security object builds.
    EXPECT_FALSE(DaclLetsUsersWrite(security.Dacl()));
}

// A folder the test made as the user is the user's: it owns it, so it may
// rewrite its DACL whatever the DACL says.
TEST(FolderLetsUsersWrite, AFolderTheUserMadeCounts) {
    CScratchFolder scratch(L"FolderSecurity");
    EXPECT_TRUE(FolderLetsUsersWrite(scratch.Path()));
    // A path whose security can't be read counts as writable.
    EXPECT_TRUE(FolderLetsUsersWrite(scratch / L"missing")) << "unreadable security counts as writable";
}

// ---- folders opened as themselves --------------------------------------------

TEST(OpenFolderItself, OpensAFolderAndRefusesFilesLinksAndMissingPaths) {
    CScratchFolder scratch(L"FolderSecurity");
    const std::wstring folder = scratch / L"real";
    const std::wstring outside = scratch / L"outside";
    ASSERT_TRUE(MakeFolders(folder));
    ASSERT_TRUE(WriteFileBytes(outside + L"\\keep.txt", "keep"));
    ASSERT_TRUE(WriteFileBytes(scratch / L"file.txt", "f"));

    CUniqueFileHandle opened = OpenFolderItself(folder, FILE_LIST_DIRECTORY);
    EXPECT_TRUE(opened);
    // Compares the handle's final path with the normalised folder path, so the handle is known to
    // refer to that folder.
    EXPECT_TRUE(SamePathText(FinalPathOfHandle(opened.get()), NormalizedPath(folder)));
    EXPECT_FALSE(OpenFolderItself(scratch / L"file.txt", FILE_LIST_DIRECTORY));
    EXPECT_FALSE(OpenFolderItself(scratch / L"missing", FILE_LIST_DIRECTORY));

    // The link kind depends on what the system allows; the test is skipped when no kind can be
    // made.
    const LinkKind kind = CreateFolderLink(scratch / L"link", outside);
    if (kind == LinkKind::None) GTEST_SKIP() << "this system can make no folder link";
    EXPECT_FALSE(OpenFolderItself(scratch / L"link", FILE_LIST_DIRECTORY)) << LinkKindName(kind);
    // A link is refused with this code rather than followed.
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_CANT_ACCESS_FILE));
    EXPECT_FALSE(ProtectExistingFolder(scratch / L"link")) << "the target's security is never changed";
    // Checked after ProtectExistingFolder is refused at the link: the file in the link's target is
    // still there unchanged.
    EXPECT_EQ(ReadFileBytes(outside + L"\\keep.txt"), "keep");
}

TEST(ProtectExistingFolder, AppliesToAPlainFolder) {
    CScratchFolder scratch(L"FolderSecurity");
    const std::wstring folder = scratch / L"existing";
    ASSERT_TRUE(WriteFileBytes(folder + L"\\inside.txt", "inside"));
    // The error code is printed when this fails, to show why.
    EXPECT_TRUE(ProtectExistingFolder(folder)) << ::GetLastError();
    EXPECT_EQ(ReadFileBytes(folder + L"\\inside.txt"), "inside");
    EXPECT_FALSE(ProtectExistingFolder(scratch / L"missing"));
}

}  // namespace
