#include "base/access_rights.h"

#include <windows.h>
#include <aclapi.h>

#include "base/scoped_handle.h"
#include "base/system_info.h"

namespace {

constexpr DWORD kFileFullControl = 0x001F01FF;

// Frees with LocalFree what the security functions allocate.
struct LocalPolicy {
  static HLOCAL Invalid() { return nullptr; }
  static void Close(HLOCAL p) { ::LocalFree(p); }
};
using ScopedLocal = gc::ScopedHandle<LocalPolicy>;

struct SidPolicy {
  static PSID Invalid() { return nullptr; }
  static void Close(PSID sid) { ::FreeSid(sid); }
};
using ScopedSid = gc::ScopedHandle<SidPolicy>;

bool HasExplicitEntryFor(PACL dacl, PSID sid) {
  ULONG count = 0;
  PEXPLICIT_ACCESS_W entries = nullptr;
  if (::GetExplicitEntriesFromAclW(dacl, &count, &entries) != ERROR_SUCCESS) return false;
  ScopedLocal owned(entries);
  for (ULONG i = 0; i < count; ++i) {
    const TRUSTEE_W& t = entries[i].Trustee;
    if (t.TrusteeForm == TRUSTEE_IS_SID && t.ptstrName && ::IsValidSid(reinterpret_cast<PSID>(t.ptstrName)) &&
        ::EqualSid(reinterpret_cast<PSID>(t.ptstrName), sid))
      return true;
  }
  return false;
}

}  // namespace

void GrantEveryoneFullAccess(const std::wstring& folderPath) {
  if (!IsNt6OrLater()) return;

  SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
  PSID raw_sid = nullptr;
  if (!::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &raw_sid)) return;
  ScopedSid everyone(raw_sid);

  EXPLICIT_ACCESS_W entry{};
  entry.grfAccessPermissions = kFileFullControl;
  entry.grfAccessMode = GRANT_ACCESS;
  entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone.get());

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
  if (::GetNamedSecurityInfoW(folderPath.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &raw_descriptor) != ERROR_SUCCESS)
    return;
  ScopedLocal descriptor(raw_descriptor);

  if (HasExplicitEntryFor(dacl, everyone.get())) return;

  PACL raw_merged = nullptr;
  if (::SetEntriesInAclW(1, &entry, dacl, &raw_merged) != ERROR_SUCCESS) return;
  ScopedLocal merged(raw_merged);
  std::wstring path = folderPath;  // the call takes a writable text
  ::SetNamedSecurityInfoW(&path[0], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, raw_merged,
                          nullptr);
}
