#include "base/access_rights.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include "base/access_rights_rules.h"
#include "base/scoped_handle.h"
#include "base/shell_folders.h"
#include "base/system_info.h"

namespace gc {

namespace {

// Frees with LocalFree what the security functions allocate.
struct LocalPolicy {
  static HLOCAL Invalid() { return nullptr; }
  static void Close(HLOCAL p) { ::LocalFree(p); }
};
using ScopedLocal = ScopedHandle<LocalPolicy>;

// Rights that let their holder hand the object to anyone: what the old Everyone entry gave.
constexpr DWORD kRightsChangers = WRITE_DAC | WRITE_OWNER | GENERIC_ALL;
constexpr BYTE kInheritBoth = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

// Administrators and SYSTEM full control, Users read and run; nothing inherited.
constexpr wchar_t kAdministratorsOnlyFile[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;0x1200a9;;;BU)";

struct Sid {
  BYTE bytes[SECURITY_MAX_SID_SIZE];
  PSID get() { return bytes; }
};

bool MakeWellKnownSid(WELL_KNOWN_SID_TYPE type, Sid* sid) {
  DWORD size = sizeof sid->bytes;
  return ::CreateWellKnownSid(type, nullptr, sid->bytes, &size) != FALSE;
}

// Owners whose folders an elevated install may open up: Administrators, SYSTEM and the
// account of this process (whatever the install created is owned by it).
bool IsTrustedOwner(PSID owner) {
  if (!owner || !::IsValidSid(owner)) return false;
  Sid sid;
  for (WELL_KNOWN_SID_TYPE type : {WinBuiltinAdministratorsSid, WinLocalSystemSid}) {
    if (MakeWellKnownSid(type, &sid) && ::EqualSid(owner, sid.get())) return true;
  }
  ScopedKernelHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  for (TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), kind, buffer, sizeof buffer, &size)) continue;
    PSID mine = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid
                                  : reinterpret_cast<TOKEN_OWNER*>(buffer)->Owner;
    if (::EqualSid(owner, mine)) return true;
  }
  return false;
}

bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Opens the object itself, never what a junction or link points to.
ScopedFile OpenWithoutFollowing(const std::wstring& path, DWORD access) {
  ScopedFile file(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
  return file;
}

// The attributes both by name and through the handle: Windows reports a junction through
// the handle; Wine shows a host symbolic link only by name.
bool IsPlainObject(const std::wstring& path, HANDLE handle, bool folder) {
  if (IsReparsePoint(::GetFileAttributesW(path.c_str()))) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return false;
  if (IsReparsePoint(info.dwFileAttributes)) return false;
  return ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == folder;
}

// The profiles root (C:\Users) from the user's own profile folder.
bool IsInsideUserProfile(const std::wstring& path) {
  std::wstring profile = GetSpecialFolder(CSIDL_PROFILE, false);
  if (profile.empty()) return false;
  if (IsSameOrInside(path, profile)) return true;
  const size_t slash = profile.find_last_of(L"\\/");
  if (slash == std::wstring::npos || slash < 3) return false;  // a profile directly on a drive root
  return IsSameOrInside(path, profile.substr(0, slash));
}

DWORD WriteDacl(HANDLE handle, PACL dacl, bool is_protected) {
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      (is_protected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  return ::SetSecurityInfo(handle, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
}

}  // namespace

PACL BuildFolderAcl(const ACL* current) {
  Sid users, everyone, administrators, system;
  if (!MakeWellKnownSid(WinBuiltinUsersSid, &users) || !MakeWellKnownSid(WinWorldSid, &everyone) ||
      !MakeWellKnownSid(WinBuiltinAdministratorsSid, &administrators) ||
      !MakeWellKnownSid(WinLocalSystemSid, &system))
    return nullptr;
  std::vector<ACE_HEADER*> kept;
  bool has_users = false;
  DWORD size = sizeof(ACL);
  BYTE revision = ACL_REVISION;
  if (current) {
    revision = current->AclRevision > ACL_REVISION ? current->AclRevision : ACL_REVISION;
    for (DWORD i = 0; i < current->AceCount; ++i) {
      ACE_HEADER* ace = nullptr;
      if (!::GetAce(const_cast<ACL*>(current), i, reinterpret_cast<void**>(&ace))) return nullptr;
      if (ace->AceFlags & INHERITED_ACE) continue;  // the system derives these from the parent again
      if (ace->AceType == ACCESS_ALLOWED_ACE_TYPE) {
        auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
        PSID sid = &allowed->SidStart;
        if (::EqualSid(sid, everyone.get()) && (allowed->Mask & kRightsChangers)) continue;
        if (::EqualSid(sid, users.get()) && (allowed->Mask & kUsersModifyMask) == kUsersModifyMask &&
            (ace->AceFlags & kInheritBoth) == kInheritBoth && !(ace->AceFlags & INHERIT_ONLY_ACE))
          has_users = true;
      }
      kept.push_back(ace);
      size += ace->AceSize;
    }
  }
  // A missing list means everyone may do anything; the new one keeps the administrators in.
  const bool add_administrators = current == nullptr;
  const DWORD entry = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
  if (!has_users) size += entry + ::GetLengthSid(users.get());
  if (add_administrators) size += 2 * entry + ::GetLengthSid(administrators.get()) + ::GetLengthSid(system.get());
  size = (size + 3) & ~3u;
  ScopedLocal memory(::LocalAlloc(LPTR, size));
  PACL acl = static_cast<PACL>(memory.get());
  if (!acl || !::InitializeAcl(acl, size, revision)) return nullptr;
  // Explicit entries keep their order (denials first in a canonical list); the new
  // allowance goes after them.
  for (ACE_HEADER* ace : kept)
    if (!::AddAce(acl, revision, MAXDWORD, ace, ace->AceSize)) return nullptr;
  if (add_administrators &&
      (!::AddAccessAllowedAceEx(acl, revision, kInheritBoth, FILE_ALL_ACCESS, administrators.get()) ||
       !::AddAccessAllowedAceEx(acl, revision, kInheritBoth, FILE_ALL_ACCESS, system.get())))
    return nullptr;
  if (!has_users && !::AddAccessAllowedAceEx(acl, revision, kInheritBoth, kUsersModifyMask, users.get()))
    return nullptr;
  return static_cast<PACL>(memory.release());
}

struct FolderGrant::Target {
  std::wstring path;
  ScopedFile handle;
  ScopedLocal old_descriptor;
  PACL old_dacl = nullptr;  // inside old_descriptor
  bool is_protected = false;
  ScopedLocal new_dacl;
  bool written = false;
};

FolderGrant::FolderGrant() = default;
FolderGrant::~FolderGrant() = default;

bool FolderGrant::Prepare(const std::vector<std::wstring>& folders) {
  targets_.clear();
  if (!IsNt6OrLater()) return true;  // before Vista every folder stays as it is
  for (const std::wstring& path : folders) {
    if (path.empty() || IsInsideUserProfile(path)) continue;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) continue;  // nothing to open up
    }
    auto target = std::make_unique<Target>();
    target->path = path;
    target->handle = OpenWithoutFollowing(path, READ_CONTROL | WRITE_DAC);
    if (!target->handle.valid() || !IsPlainObject(path, target->handle.get(), true)) {
      targets_.clear();
      return false;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(target->handle.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          &owner, nullptr, &target->old_dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
      targets_.clear();
      return false;
    }
    target->old_descriptor.reset(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (::GetSecurityDescriptorControl(descriptor, &control, &revision))
      target->is_protected = (control & SE_DACL_PROTECTED) != 0;
    target->new_dacl.reset(BuildFolderAcl(target->old_dacl));
    if (!IsTrustedOwner(owner) || !target->new_dacl.get()) {
      targets_.clear();
      return false;
    }
    targets_.push_back(std::move(target));
  }
  return true;
}

bool FolderGrant::Apply() {
  for (auto& target : targets_) {
    if (WriteDacl(target->handle.get(), static_cast<PACL>(target->new_dacl.get()), target->is_protected) ==
        ERROR_SUCCESS) {
      target->written = true;
      continue;
    }
    for (auto& done : targets_)
      if (done->written) WriteDacl(done->handle.get(), done->old_dacl, done->is_protected);
    return false;
  }
  return true;
}

std::vector<std::wstring> FolderGrant::Folders() const {
  std::vector<std::wstring> paths;
  for (const auto& target : targets_) paths.push_back(target->path);
  return paths;
}

bool ProtectForAdministrators(const std::wstring& file) {
  if (!IsNt6OrLater()) return true;
  ScopedFile handle = OpenWithoutFollowing(file, READ_CONTROL | WRITE_DAC);
  if (!handle.valid() || !IsPlainObject(file, handle.get(), false)) return false;
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kAdministratorsOnlyFile, SDDL_REVISION_1, &raw,
                                                              nullptr))
    return false;
  ScopedLocal descriptor(raw);
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(raw, &present, &dacl, &defaulted) || !present) return false;
  return WriteDacl(handle.get(), dacl, true) == ERROR_SUCCESS;
}

}  // namespace gc
