// Fetches one URL and prints how long it took and the process's peak memory.
// Usage:
//   download_driver <url> <target path>            CHDownloader (five units)
//   download_driver --single <url> <target path>   one CHttpAgent connection (DownloadFile)
//   download_driver --get <url>                    CHttpAgent::HttpGet into memory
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

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const bool single = argv && argc == 4 && std::wcscmp(argv[1], L"--single") == 0;
  const bool get = argv && argc == 3 && std::wcscmp(argv[1], L"--get") == 0;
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
