// Whole-file reading and writing, folder creation, the running module and its resources.
// Includes the shell operations and special folders so one include gives every file helper.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "base/shell_ops.h"
#include "base/shell_folders.h"

// Empties `bytes`, then reads the file (shared for reading) in 40960-byte chunks.
// False when it cannot be opened (bytes empty) or a read fails (bytes hold what was read).
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

// Follows a whole-file read as it goes, e.g. to pass the bytes on while the rest is read.
class ReadWatcher {
 public:
  virtual ~ReadWatcher() = default;
  // After each chunk, with what was read so far; those bytes stay where they are until Moving.
  virtual void Read(const std::string& bytes) = 0;
  // Before the bytes move to a larger store (the file outgrew the size it had when opened).
  virtual void Moving() = 0;
};

// ReadWholeFile, telling `watcher` (may be null) about each chunk.
bool ReadWholeFile(const std::wstring& path, std::string& bytes, ReadWatcher* watcher);

// Creates or truncates the file and writes `bytes` unchanged. False when the file
// cannot be opened or not every byte was written.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);

// As WriteWholeFile with the min(count, size - offset) bytes of `bytes` starting at
// `offset`; an offset past the end writes an empty file.
bool WriteFileRange(const std::wstring& path, size_t offset, const std::string& bytes, size_t count);

// True when a file or folder is at `path`.
bool FileExists(const std::wstring& path);

// Creates the folder and every missing parent. True when created or already there.
bool CreateFolderTree(const std::wstring& path);

// Full path of the running executable; empty on failure.
std::wstring GetModulePath();

// Empties `bytes`, then copies the resource of type `typeName` and numeric `id` from
// `module` (null: the executable). True when at least one byte was copied.
bool LoadResourceBytes(HMODULE module, const wchar_t* typeName, int id, std::string& bytes);
