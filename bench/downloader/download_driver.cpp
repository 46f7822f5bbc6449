// Fetches one URL with CHDownloader and prints how long the run took.
// Usage: download_driver <url> <target path>
// Output (one line): "bytes=<n> ms=<elapsed> error=<code> finished=<0|1>".
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "net/downloader.h"

namespace {

int OnStatus(int event, CHDownloader*, void* user) {
  if (event == kDownloadFinished) *static_cast<bool*>(user) = true;
  return 1;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 3) {
    std::fprintf(stderr, "usage: download_driver <url> <target path>\n");
    return 2;
  }
  bool finished = false;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  int64_t bytes = 0;
  int error = 0;
  {
    CHDownloader d;
    d.url = argv[1];
    d.real_url = argv[1];
    d.target_path = argv[2];
    d.status_callback = &OnStatus;
    d.status_user = &finished;
    QueryPerformanceCounter(&start);
    d.StartDownload();
    d.WaitDownload();
    QueryPerformanceCounter(&end);
    bytes = d.FileSize();
    error = d.ErrorCode();
  }
  double ms = double(end.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
  std::printf("bytes=%lld ms=%.0f error=%d finished=%d\n", static_cast<long long>(bytes), ms, error,
              finished ? 1 : 0);
  LocalFree(argv);
  return finished ? 0 : 1;
}
