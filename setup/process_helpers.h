// Finding and stopping programs that hold installed files open.
#pragma once

#include <string>

// Looks for a running process that is the file (by executable file name, then
// processName = path) or has loaded it (by module path, then processName = that
// process's executable file name). Names compare case-insensitively.
bool FindProcessUsingFile(const std::wstring& path, std::wstring& processName);

// Terminates (exit code 0) every process whose executable file name equals the file-name
// part of `name`; processes that cannot be opened are skipped.
void KillProcessesByName(const std::wstring& name);

namespace gc {

// The part after the last "\" or "/".
std::wstring FileNamePart(const std::wstring& path);

}  // namespace gc
