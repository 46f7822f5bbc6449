// Removing an installation described by an uninstaller record: the uninstall proper
// (mode 0) and the first step of an install over a previous installation.
#pragma once

#include <string>

#include "base/json.h"
#include "setup/work_context.h"

// Runs the uninstall on the calling thread; `uninstallerPath` empty means the running
// program's own file. False (and nothing changed) when the record cannot be read or
// has no install folder; every later failure is ignored.
bool RunUninstall(gc::WorkContext* window, const std::wstring& uninstallerPath);

// Ends the emulator's processes, one name after the other.
void StopEmulatorProcesses();

// Deletes the recorded files (ending programs that hold .exe and .dll files), the
// uninstaller, the recorded folders that are empty and finally an empty root.
void DeleteInstalledFiles(const JValue& record, const std::wstring& root);

namespace gc {

// A record path: Base64 of UTF-8, decoded to wide text ("/" kept).
std::wstring DecodeRecordPath(const JValue& value);

}  // namespace gc
