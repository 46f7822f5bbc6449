// The locked-file rule: what the unpack does with a target that someone holds open.
#pragma once

#include <windows.h>

#include <string>

namespace gc {

// Creates `path` for writing, replacing a file there, shared for reading only;
// INVALID_HANDLE_VALUE on failure (GetLastError tells why).
HANDLE OpenForWriting(const std::wstring& path);

// Why an open for writing fails when the file is there but someone holds it (open without
// sharing, mapped, read-only or locked); anything else is not cured by the locked-file rule.
bool IsHeldError(DWORD error);

// The locked-file rule for the targets of one unpack. Not thread-safe: one caller at a time.
class LockedFiles {
 public:
  // For a target that cannot be opened for writing: ends the processes that hold it, when
  // their program lies inside `folder` (the install folder), and retries after a second;
  // else deletes it, or moves it aside to ".old" (remembered, and deleted by
  // DeleteMovedAside as soon as it can be). Returns the opened file or INVALID_HANDLE_VALUE.
  HANDLE OpenLockedTarget(const std::wstring& path, const std::wstring& folder);
  // Deletes the file last moved aside once it can be; a no-op otherwise.
  void DeleteMovedAside();

 private:
  std::wstring moved_aside_;
};

}  // namespace gc
