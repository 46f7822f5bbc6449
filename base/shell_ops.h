// Silent shell file operations (no confirmation, progress or error UI; never undoable),
// the folder picker and elevated program starts. All block the calling thread.
#pragma once

#include <windows.h>

#include <string>

#include "base/scoped_handle.h"

// Shell copy of `source` to `destination`; replaces existing files. True on success.
bool CopyPath(const std::wstring& destination, const std::wstring& source);
// Shell move of `source` to `destination`; replaces existing files. True on success.
bool MovePath(const std::wstring& destination, const std::wstring& source);
// Permanent shell delete; false at once (shell not asked) when the path does not exist.
bool DeletePath(const std::wstring& path);
// Permanent shell delete of a folder tree. Refuses (false) a path whose trimmed text has
// three characters or fewer, so drive roots such as C:\ are never deleted.
bool DeleteFolderTree(const std::wstring& path);

// Shows the shell folder picker owned by `owner`; stores the chosen folder in `path`
// (emptied first). True when a folder was chosen.
bool BrowseForFolder(HWND owner, std::wstring& path);

// Starts the command line through the shell ("runas" on Vista and later, else "open")
// and waits for the program to end. False when it could not be started.
bool RunElevatedAndWait(const std::wstring& commandLine);

// Starts `program` (a path, unquoted) with `parameters` in `folder` (empty: the caller's)
// as the signed-in user: the desktop shell's process becomes the new process's parent, so
// an elevated caller starts it with the shell's unelevated token. Where no shell window
// runs, or the shell's process cannot be used, it falls back to a plain "open" start
// (which inherits the caller's token). True when a process was started.
bool StartAsShellUser(const std::wstring& program, const std::wstring& parameters,
                      const std::wstring& folder, int show);

namespace gc {

// Starts `program` as a child of the process `parent_id` (CreateProcess with the parent
// process attribute), so it runs with that process's token. False when the parent cannot
// be opened for creating processes or the start fails. `process_id` (may be null) receives
// the new process's id on success and is left untouched otherwise.
bool StartWithParentProcess(DWORD parent_id, const std::wstring& program,
                            const std::wstring& parameters, const std::wstring& folder, int show,
                            DWORD* process_id);

// How LaunchProcess starts a program.
struct LaunchOptions {
  int show = -1;                    // the window's show state (a SW_ value); -1: the program's own
};

// CreateProcessW of `program` (a full path: never searched for) with the command line
// `line` (a copy is handed over, as CreateProcessW may write into it). True when it
// started: `process` (may be null: the handles are closed at once) then holds its handles.
// False with the thread's last error when it did not start.
bool LaunchProcess(const std::wstring& program, const std::wstring& line, ScopedProcessInfo* process,
                   const LaunchOptions& options = LaunchOptions());

// The program and parameter parts RunElevatedAndWait hands to the shell: the command
// line trimmed, split at the first blank outside quotes; the program keeps its quotes.
void SplitCommandLine(const std::wstring& commandLine, std::wstring& program, std::wstring& parameters);

}  // namespace gc
