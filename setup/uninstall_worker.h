// Removing an installation described by an uninstaller record: the uninstall proper
// (mode 0) and the first step of an install over a previous installation.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"
#include "setup/uninstall_record.h"
#include "setup/work_context.h"

// Runs the uninstall on the calling thread; `uninstallerPath` empty means the running
// program's own file. False (and nothing changed) when the record cannot be read, has no
// install folder or breaks a rule of gc::CheckUninstallRecord; every later failure is
// ignored.
bool RunUninstall(gc::WorkContext* window, const std::wstring& uninstallerPath);

// Ends the emulator's processes, one name after the other: only those whose image lies
// inside one of `folders` (canonical; the install folder and the emulator's own folder).
void StopEmulatorProcesses(const std::vector<std::wstring>& folders);

// Deletes the planned files (ending programs inside the root that hold .exe and .dll
// files), the uninstaller, the planned folders that are empty and finally an empty root.
// Nothing is deleted through a link (gc::TreeDeleter): a path below a link inside the
// root is skipped, a file or folder that is a link goes as a link.
void DeleteInstalledFiles(const gc::UninstallPlan& plan);

namespace gc {

// A record path: Base64 of UTF-8, decoded to wide text ("/" kept).
std::wstring DecodeRecordPath(const JValue& value);

// Checks an uninstaller record against the rules (uninstall_record.h) and the disk: the
// root and every folder down to it, and every recorded path below the root, must not
// pass through a link. Fills `plan` on success (may be null).
RecordFault CheckUninstallRecord(const JValue& record, UninstallPlan* plan);
// The same against `protected_folders` (ProtectedFolders()), for a caller that needs them too.
RecordFault CheckUninstallRecord(const JValue& record, const std::vector<std::wstring>& protected_folders,
                                 UninstallPlan* plan);

// The emulator's folder (canonical): where its registered uninstaller lives, when that is
// not one of `protected_folders` nor a parent of one; empty otherwise.
std::wstring EmulatorFolder(const std::vector<std::wstring>& protected_folders);

}  // namespace gc
