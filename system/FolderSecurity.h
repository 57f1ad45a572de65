// Folders that only Administrators and SYSTEM may change. Both programs run
// elevated, and whatever they later run or read back from a folder must not
// be writable by an ordinary program of the same user: such a folder gets an
// explicit protected DACL, the one Program Files gives (SYSTEM and
// Administrators full control, Users read and execute, nothing inherited).
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

// Access that Users get: read, list, traverse and run, nothing that changes.
inline constexpr DWORD kUsersReadExecute = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// The protected folder descriptor, built in memory the object owns. It is
// neither copied nor moved: the SECURITY_ATTRIBUTES it hands out point into
// it. Any thread may build and use its own.
class CProtectedFolderSecurity {
public:
    CProtectedFolderSecurity() noexcept;
    CProtectedFolderSecurity(const CProtectedFolderSecurity&) = delete;
    CProtectedFolderSecurity& operator=(const CProtectedFolderSecurity&) = delete;

    // False when the SIDs or the ACL could not be built (no memory); nothing
    // else may be used then.
    bool ok() const noexcept { return m_bBuilt; }

    // For CreateDirectoryW and the like: not inheritable, the descriptor
    // below. Valid while this object lives.
    SECURITY_ATTRIBUTES Attributes() noexcept;

    // The absolute descriptor: DACL present and protected, no owner, group
    // or SACL (the creator's token decides the owner).
    PSECURITY_DESCRIPTOR Descriptor() noexcept { return &m_descriptor; }

    // The DACL alone: three allow ACEs that folders and files below inherit
    // (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE).
    PACL Dacl() noexcept { return reinterpret_cast<PACL>(m_acl.data()); }

private:
    std::vector<BYTE> m_system;
    std::vector<BYTE> m_administrators;
    std::vector<BYTE> m_users;
    std::vector<BYTE> m_acl;
    SECURITY_DESCRIPTOR m_descriptor{};
    bool m_bBuilt = false;
};

// Creates the folder `path` with the protected descriptor in the
// CreateDirectoryW call itself, so that it is never open to others for a
// moment. Fails (false, GetLastError set) when anything is already at the
// path: an existing folder may be someone else's, made to be taken over.
// `createDirectory` is the call used (tests hand in one that records the
// SECURITY_ATTRIBUTES before calling the real one).
using CreateDirectoryCall = BOOL(WINAPI*)(LPCWSTR, LPSECURITY_ATTRIBUTES);
bool CreateProtectedFolder(const std::wstring& path, CreateDirectoryCall createDirectory = ::CreateDirectoryW) noexcept;

// Gives the existing folder `path` the protected DACL and makes
// Administrators its owner (an owner may always rewrite the DACL), through a
// handle opened on the folder itself: a link at `path` is refused
// (ERROR_CANT_ACCESS_FILE), never followed. SetSecurityInfo hands the
// inheritable ACEs on to what the folder already holds. False with
// GetLastError set when the DACL could not be applied; a refused owner
// change alone is not a failure (the DACL is what standard programs meet).
bool ProtectExistingFolder(const std::wstring& path) noexcept;

// True when the DACL lets a standard program of the user change what it
// covers: a null DACL, or an allow ACE with any right that writes, deletes or
// rewrites security for anyone but SYSTEM, Administrators, TrustedInstaller
// or, on an inherit-only ACE, CREATOR OWNER (which becomes the creator). Deny
// ACEs are not weighed against allow ACEs: the answer errs towards "writes".
bool DaclLetsUsersWrite(const ACL* dacl) noexcept;

// DaclLetsUsersWrite for the folder at `path`, read through a handle on the
// folder itself, and also true when its owner is none of those trusted
// accounts. A folder whose security cannot be read counts as writable: the
// caller then protects it. Under Wine every folder answers true (Wine
// reports the user's own SID with full control whatever was set).
bool FolderLetsUsersWrite(const std::wstring& path) noexcept;
