// Finding and stopping programs that hold installed files open.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

// Looks for a running process that is the file (by executable file name, then
// processName = path) or has loaded it (by module path, then processName = that
// process's executable file name). Names compare case-insensitively.
bool FindProcessUsingFile(const std::wstring& path, std::wstring& processName);

// Terminates (exit code 0) every process whose executable file name equals the file-name
// part of `name`; processes that cannot be opened are skipped. Machine-wide: the workers
// never use it, they end processes by id and image path (gc::EndProcess).
void KillProcessesByName(const std::wstring& name);

namespace gc {

// The part after the last "\" or "/".
std::wstring FileNamePart(const std::wstring& path);

// A running process as the workers end it: by id, and only while its image is still the
// file seen when it was found.
struct ProcessImage {
  unsigned long id = 0;
  std::wstring image;  // full path of the executable; empty when it could not be read
};

// Ends the process (exit code 0) when its image path still equals `process.image`, so
// that a process id reused in the meantime is never hit. True when it was terminated.
bool EndProcess(const ProcessImage& process);

// Ends every process of the list, waiting up to `wait_ms` for each to end; true when any
// was ended. Files it held may take a moment longer to be free.
bool EndProcesses(const std::vector<ProcessImage>& processes, unsigned long wait_ms);

// One look at the running processes (and, once a lookup needs them, their modules) that
// answers many FindProcessUsingFile questions: a module walk of every process is slow,
// and a deletion pass asks once per file.
class ProcessTable {
 public:
  ProcessTable() { Refresh(); }
  // Looks again, after processes were ended.
  void Refresh();
  // FindProcessUsingFile's answer as of the last look.
  bool FindUsing(const std::wstring& path, std::wstring& processName);
  // The processes that are the file `path` (by full image path) or have loaded it, and
  // whose own image lies inside one of `folders` (canonical): only those may be ended.
  std::vector<ProcessImage> HoldersInside(const std::wstring& path, const std::vector<std::wstring>& folders);
  // The processes whose executable file name is `name` and whose image lies inside one
  // of `folders`.
  std::vector<ProcessImage> NamedInside(const std::wstring& name, const std::vector<std::wstring>& folders);

 private:
  void ReadModules();

  struct Process {
    unsigned long id;
    std::wstring exe;
    std::wstring image;  // full path, read with the process table
    std::wstring canonical_image;  // CanonicalPath of image, worked out once
  };
  bool ImageInside(const Process& process, const std::vector<std::wstring>& folders) const;
  std::vector<Process> processes_;
  // Upper-cased canonical image and module paths, each to every process that has it: the
  // deletion asks about each program file it deletes.
  std::unordered_multimap<std::wstring, size_t> by_canonical_;
  bool canonical_modules_read_ = false;
  // Upper-cased executable file names and module paths, each to the first process (by
  // position in the walk) that has it.
  std::unordered_map<std::wstring, size_t> by_exe_;
  std::unordered_map<std::wstring, size_t> by_module_;
  std::unordered_multimap<size_t, std::wstring> modules_of_;  // process position to module paths
  bool modules_read_ = false;
};

}  // namespace gc
