// Fetches one URL and prints how long it took and the process's peak memory.
// Usage:
//   download_driver <url> <target path>            CHDownloader (five units)
//   download_driver --single <url> <target path>   one CHttpAgent connection (DownloadFile)
//   download_driver --get <url>                    CHttpAgent::HttpGet into memory
//   download_driver --views <scratch file>         cost of mapping, filling and unmapping
//                                                  views of a 64 MiB data file, by view size
// Output (one line): "bytes=<n> ms=<elapsed> error=<code> finished=<0|1> peak_ws_kib=<n>
// peak_private_kib=<n>". The time covers the transfer only, not the process start.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "net/downloader.h"
#include "net/http_agent.h"
#include "net/url.h"

namespace {

// The single-connection run reads with the largest receive the agent allows, so it
// is not held back by many small receives.
constexpr int kSingleBuffer = 256 * 1024;

int OnStatus(int event, CHDownloader*, void* user) {
  if (event == kDownloadFinished) *static_cast<bool*>(user) = true;
  return 1;
}

struct Result {
  int64_t bytes = 0;
  int error = 0;
  bool finished = false;
};

Result RunDownloader(const wchar_t* url, const wchar_t* target) {
  Result r;
  CHDownloader d;
  d.url = url;
  d.real_url = url;
  d.target_path = target;
  d.status_callback = &OnStatus;
  d.status_user = &r.finished;
  d.StartDownload();
  d.WaitDownload();
  r.bytes = d.FileSize();
  r.error = d.ErrorCode();
  return r;
}

// One connection: a plain GET into the file, as the agent's DownloadFile does it.
Result RunSingle(const wchar_t* url, const wchar_t* target, bool to_memory) {
  Result r;
  gc::UrlParts parts;
  if (!SplitUrl(url, &parts)) {
    r.error = 1;
    return r;
  }
  const std::wstring path = parts.path + parts.extra;
  CHttpAgent agent;
  agent.SetBufferSize(kSingleBuffer);
  if (to_memory) {
    std::string body;
    r.finished = agent.HttpGet(parts.host.c_str(), parts.port, path.c_str(), body, nullptr);
    r.bytes = static_cast<int64_t>(body.size());
  } else {
    r.finished = agent.DownloadFile(parts.host.c_str(), parts.port, path.c_str(), target, nullptr,
                                    nullptr, nullptr);
    r.bytes = agent.GetContentLength();
  }
  r.error = r.finished ? 0 : 1;
  return r;
}

// Writes 64 MiB through views of each size, as the workers do (map, copy, unmap), and
// prints the time per view and per MiB.
int MeasureViews(const wchar_t* path) {
  constexpr int64_t kFile = 64 << 20;
  std::string piece(16384, 'v');
  for (int64_t view_size : {int64_t(64) << 10, int64_t(256) << 10, int64_t(1) << 20}) {
    HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(kFile), nullptr);
    if (!mapping) return 1;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int64_t at = 0; at < kFile; at += view_size) {
      char* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0,
                                                    static_cast<DWORD>(at),
                                                    static_cast<SIZE_T>(view_size)));
      if (!view) return 1;
      for (int64_t off = 0; off < view_size; off += static_cast<int64_t>(piece.size()))
        memcpy(view + off, piece.data(), piece.size());
      UnmapViewOfFile(view);
    }
    QueryPerformanceCounter(&end);
    const double ms = double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
    std::printf("view_kib=%lld views=%lld ms=%.0f ms_per_view=%.3f ms_per_mib=%.2f\n",
                static_cast<long long>(view_size >> 10),
                static_cast<long long>(kFile / view_size), ms, ms / double(kFile / view_size),
                ms / 64.0);
    CloseHandle(mapping);
    CloseHandle(file);
  }
  DeleteFileW(path);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const bool single = argv && argc == 4 && std::wcscmp(argv[1], L"--single") == 0;
  const bool get = argv && argc == 3 && std::wcscmp(argv[1], L"--get") == 0;
  if (argv && argc == 3 && std::wcscmp(argv[1], L"--views") == 0) {
    const int code = MeasureViews(argv[2]);
    LocalFree(argv);
    return code;
  }
  if (!argv || !(argc == 3 || single) || (argc == 3 && argv[1][0] == L'-' && !get)) {
    std::fprintf(stderr,
                 "usage: download_driver [--single] <url> <target path> | --get <url>\n");
    return 2;
  }
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  Result r = single ? RunSingle(argv[2], argv[3], false)
             : get  ? RunSingle(argv[2], nullptr, true)
                    : RunDownloader(argv[1], argv[2]);
  QueryPerformanceCounter(&end);
  double ms = double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
  PROCESS_MEMORY_COUNTERS memory = {};
  memory.cb = sizeof(memory);
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
  std::printf("bytes=%lld ms=%.0f error=%d finished=%d peak_ws_kib=%llu peak_private_kib=%llu\n",
              static_cast<long long>(r.bytes), ms, r.error, r.finished ? 1 : 0,
              static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024),
              static_cast<unsigned long long>(memory.PeakPagefileUsage / 1024));
  LocalFree(argv);
  return r.finished ? 0 : 1;
}
