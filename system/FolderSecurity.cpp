// The protected folder DACL, applied at creation or afterwards, and the test
// whether a folder's security lets standard programs write; see FolderSecurity.h.
#include "system/FolderSecurity.h"

#include "system/FolderHandle.h"
#include "system/UniqueHandle.h"

#include <aclapi.h>

#include <cstring>

namespace {

// Every right that changes the object, its children or its security. Generic
// rights count too: an ACE may carry them unmapped.
constexpr DWORD kWritingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                                 FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

constexpr BYTE kInheritToChildren = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

bool MakeWellKnownSid(WELL_KNOWN_SID_TYPE type, std::vector<BYTE>& sid) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    sid.assign(size, 0);
    if (!::CreateWellKnownSid(type, nullptr, sid.data(), &size)) return false;
    sid.resize(size);
    return true;
}

// NT SERVICE\TrustedInstaller, which owns and may write the system's own
// folders; it has no WELL_KNOWN_SID_TYPE.
bool IsTrustedInstaller(PSID sid) {
    static const DWORD kSubAuthorities[] = {80, 956008885, 3418522649, 1831038044, 1853292631, 2271478464};
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    if (!::IsValidSid(sid) || *::GetSidSubAuthorityCount(sid) != 6) return false;
    if (std::memcmp(::GetSidIdentifierAuthority(sid), &nt, sizeof(nt)) != 0) return false;
    for (DWORD i = 0; i < 6; ++i) {
        if (*::GetSidSubAuthority(sid, i) != kSubAuthorities[i]) return false;
    }
    return true;
}

bool IsTrustedAccount(PSID sid) {
    return ::IsWellKnownSid(sid, WinLocalSystemSid) || ::IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           IsTrustedInstaller(sid);
}

}  // namespace

CProtectedFolderSecurity::CProtectedFolderSecurity() noexcept {
    try {
        if (!MakeWellKnownSid(WinLocalSystemSid, m_system) ||
            !MakeWellKnownSid(WinBuiltinAdministratorsSid, m_administrators) ||
            !MakeWellKnownSid(WinBuiltinUsersSid, m_users)) {
            return;
        }
        const DWORD aceHeader = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
        const DWORD aclSize = static_cast<DWORD>(sizeof(ACL) + 3 * aceHeader + m_system.size() +
                                                 m_administrators.size() + m_users.size());
        m_acl.assign((aclSize + 3) & ~3u, 0);
        PACL acl = Dacl();
        if (!::InitializeAcl(acl, static_cast<DWORD>(m_acl.size()), ACL_REVISION) ||
            !::AddAccessAllowedAceEx(acl, ACL_REVISION, kInheritToChildren, FILE_ALL_ACCESS, m_system.data()) ||
            !::AddAccessAllowedAceEx(acl, ACL_REVISION, kInheritToChildren, FILE_ALL_ACCESS,
                                     m_administrators.data()) ||
            !::AddAccessAllowedAceEx(acl, ACL_REVISION, kInheritToChildren, kUsersReadExecute, m_users.data())) {
            return;
        }
        if (!::InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !::SetSecurityDescriptorDacl(&m_descriptor, TRUE, acl, FALSE) ||
            !::SetSecurityDescriptorControl(&m_descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
            return;
        }
        m_bBuilt = true;
    } catch (...) {
        m_bBuilt = false;
    }
}

SECURITY_ATTRIBUTES CProtectedFolderSecurity::Attributes() noexcept {
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = &m_descriptor;
    attributes.bInheritHandle = FALSE;
    return attributes;
}

bool CreateProtectedFolder(const std::wstring& path, CreateDirectoryCall createDirectory) noexcept {
    if (path.empty() || !createDirectory) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    CProtectedFolderSecurity security;
    if (!security.ok()) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    SECURITY_ATTRIBUTES attributes = security.Attributes();
    // CreateDirectoryW fails on anything already there (ERROR_ALREADY_EXISTS),
    // a folder another program made first included.
    return createDirectory(path.c_str(), &attributes) != FALSE;
}


bool ProtectExistingFolder(const std::wstring& path) noexcept {
    try {
        CProtectedFolderSecurity security;
        if (!security.ok()) {
            ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
        CUniqueFileHandle folder = OpenFolderItself(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER);
        if (!folder) return false;
        const DWORD applied =
            ::SetSecurityInfo(folder.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, security.Dacl(), nullptr);
        if (applied != ERROR_SUCCESS) {
            ::SetLastError(applied);
            return false;
        }
        // The owner may always rewrite the DACL: a folder a standard program
        // made keeps that door until Administrators own it. Refused (an
        // account without that group), the DACL above still stands.
        std::vector<BYTE> administrators;
        if (MakeWellKnownSid(WinBuiltinAdministratorsSid, administrators)) {
            ::SetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, administrators.data(),
                              nullptr, nullptr, nullptr);
        }
        return true;
    } catch (...) {
        ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
}

bool DaclLetsUsersWrite(const ACL* dacl) noexcept {
    if (!dacl) return true;  // a null DACL grants everything to everyone
    ACL_SIZE_INFORMATION size{};
    if (!::GetAclInformation(const_cast<ACL*>(dacl), &size, sizeof(size), AclSizeInformation)) return true;
    for (DWORD index = 0; index < size.AceCount; ++index) {
        void* raw = nullptr;
        if (!::GetAce(const_cast<ACL*>(dacl), index, &raw)) return true;
        const auto* header = static_cast<const ACE_HEADER*>(raw);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return true;  // object or callback ACEs: not weighed
        const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
        if (!(ace->Mask & kWritingRights)) continue;
        PSID sid = const_cast<DWORD*>(&ace->SidStart);
        if (IsTrustedAccount(sid)) continue;
        // CREATOR OWNER on an inherit-only ACE becomes whoever creates the
        // child: only someone who may already write the folder.
        if ((header->AceFlags & INHERIT_ONLY_ACE) && ::IsWellKnownSid(sid, WinCreatorOwnerSid)) continue;
        return true;
    }
    return false;
}

bool FolderLetsUsersWrite(const std::wstring& path) noexcept {
    try {
        CUniqueFileHandle folder = OpenFolderItself(path, READ_CONTROL);
        if (!folder) return true;
        PSID owner = nullptr;
        PACL dacl = nullptr;
        CUniqueLocalMemory descriptor;
        if (::GetSecurityInfo(folder.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, descriptor.put()) != ERROR_SUCCESS) {
            return true;
        }
        return !owner || !IsTrustedAccount(owner) || DaclLetsUsersWrite(dacl);
    } catch (...) {
        return true;
    }
}
