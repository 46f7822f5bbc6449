// Starts a setup program, waits until it and every process it started have ended, and
// prints the wall time and the peak memory of the setup process: the program itself or a
// copy of it under the same name (an uninstaller relocated to the temporary folder).
// Wine's helper processes the program starts (shell, console) are listed apart.
// Usage: run_driver <command line of the program>
// Output (one line): "ms=<elapsed> exit=<code> processes=<n> peak_ws=<bytes> peak_commit=<bytes>
// each=<name:peak working set,...>", the peaks being those of the setup process.
//
// Every process goes into one job, so a program that relaunches itself (an uninstaller
// moving to the temporary folder) is followed to the end. Memory is sampled while the
// processes live: Wine answers GetProcessMemoryInfo of another process from the live
// Linux process only and gives zeros once it has ended. The peak counters are high-water
// marks, so a sample taken shortly before the exit holds the whole peak.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

struct Peak {
  SIZE_T working_set = 0;
  SIZE_T commit = 0;
  std::wstring exe;
};

struct Tracked {
  HANDLE process = nullptr;
  Peak peak;
};

// The ids of the job's live processes.
std::vector<DWORD> JobProcesses(HANDLE job) {
  std::vector<DWORD> ids;
  std::vector<char> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 64 * sizeof(ULONG_PTR));
  auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
  if (!::QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, static_cast<DWORD>(buffer.size()),
                                   nullptr))
    return ids;
  for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) ids.push_back(static_cast<DWORD>(list->ProcessIdList[i]));
  return ids;
}

void Sample(Tracked& t) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!::GetProcessMemoryInfo(t.process, &counters, sizeof counters)) return;
  if (counters.PeakWorkingSetSize > t.peak.working_set) t.peak.working_set = counters.PeakWorkingSetSize;
  if (counters.PeakPagefileUsage > t.peak.commit) t.peak.commit = counters.PeakPagefileUsage;
}

// The image name from a process snapshot: Wine's helper processes do not answer
// QueryFullProcessImageName.
std::wstring ExeName(DWORD pid) {
  std::wstring name = L"?";
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return name;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == pid && entry.szExeFile[0]) name = entry.szExeFile;
  ::CloseHandle(snapshot);
  return name;
}

}  // namespace

int main() {
  // The program's command line is everything after our own first argument.
  const wchar_t* line = ::GetCommandLineW();
  if (*line == L'"') {
    line = std::wcschr(line + 1, L'"');
    line = line ? line + 1 : L"";
  } else {
    while (*line && *line != L' ') ++line;
  }
  while (*line == L' ') ++line;
  if (!*line) {
    std::fprintf(stderr, "usage: run_driver <command line>\n");
    return 2;
  }
  std::wstring command = line;

  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  HANDLE port = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{reinterpret_cast<void*>(1), port};
  if (!job || !port ||
      !::SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &association, sizeof association)) {
    std::fprintf(stderr, "run_driver: no job object (%lu)\n", ::GetLastError());
    return 2;
  }

  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ::QueryPerformanceCounter(&start);
  if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &info)) {
    std::fprintf(stderr, "run_driver: cannot start (%lu)\n", ::GetLastError());
    return 2;
  }
  if (!::AssignProcessToJobObject(job, info.hProcess)) {
    std::fprintf(stderr, "run_driver: cannot join the job (%lu)\n", ::GetLastError());
    ::TerminateProcess(info.hProcess, 99);
    return 2;
  }
  ::ResumeThread(info.hThread);
  ::CloseHandle(info.hThread);

  std::map<DWORD, Tracked> tracked;
  tracked[info.dwProcessId].process = info.hProcess;
  tracked[info.dwProcessId].peak.exe = ExeName(info.dwProcessId);
  bool empty = false;
  while (!empty) {
    for (DWORD pid : JobProcesses(job)) {
      if (tracked.count(pid)) continue;
      HANDLE h = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, pid);
      if (!h) continue;
      tracked[pid].process = h;
      tracked[pid].peak.exe = ExeName(pid);
    }
    for (auto& item : tracked) Sample(item.second);
    // Short polls: the last sample should be close to each process's end.
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    while (::GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0)) {
      if (bytes == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) empty = true;
    }
    if (!empty) ::Sleep(5);
  }
  ::QueryPerformanceCounter(&end);

  DWORD code = 0;
  ::GetExitCodeProcess(info.hProcess, &code);
  Peak biggest;
  std::wstring each;
  for (auto& item : tracked) {
    wchar_t one[160];
    std::swprintf(one, 160, L"%ls%ls:%zu", each.empty() ? L"" : L",", item.second.peak.exe.c_str(),
                  item.second.peak.working_set);
    each += one;
    if (::lstrcmpiW(item.second.peak.exe.c_str(), tracked[info.dwProcessId].peak.exe.c_str()) == 0 &&
        item.second.peak.working_set > biggest.working_set)
      biggest = item.second.peak;
    ::CloseHandle(item.second.process);
  }
  std::printf("ms=%.1f exit=%lu processes=%zu peak_ws=%zu peak_commit=%zu each=%ls\n",
              (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart, code, tracked.size(),
              biggest.working_set, biggest.commit, each.c_str());
  return 0;
}
