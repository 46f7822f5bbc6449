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
// part of `name`; processes that cannot be opened are skipped.
void KillProcessesByName(const std::wstring& name);

namespace gc {

// The part after the last "\" or "/".
std::wstring FileNamePart(const std::wstring& path);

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

 private:
  void ReadModules();

  struct Process {
    unsigned long id;
    std::wstring exe;
  };
  std::vector<Process> processes_;
  // Upper-cased executable file names and module paths, each to the first process (by
  // position in the walk) that has it.
  std::unordered_map<std::wstring, size_t> by_exe_;
  std::unordered_map<std::wstring, size_t> by_module_;
  bool modules_read_ = false;
};

}  // namespace gc
