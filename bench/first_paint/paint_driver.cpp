// Time from process start to the first painted top-level window of a program.
// Usage: paint_driver <runs> <command line>   measures <runs> starts after one warm-up start
//        paint_driver --hello                 a plain window painted in one colour (the floor)
//        paint_driver --noop                  exits at once (the cost of starting a process)
//        paint_driver --desktop               asks for the desktop and exits: what every program
//                                             that uses a window function pays under Wine
//        paint_driver --hold                  asks for the desktop and waits until it is ended:
//                                             keeps Wine's desktop up, as a Windows session's is
//        paint_driver --relocate              copies itself to a new folder in the temporary
//                                             folder and starts the copy with --hello (the
//                                             floor of a program that relocates before its window)
// Output: one line per run "run=<i> ms=<to painted> shown_ms=<to visible> size=<w>x<h>", then
// "median_ms=<m> min_ms=<a> max_ms=<b>".
//
// Every start goes into a job, so a program that relaunches itself (an uninstaller moving
// to the temporary folder) is followed, and the job is ended after each measurement. A
// window counts as painted when at least a quarter of the screen pixels under it differ
// from the screen captured before the start: that holds for layered windows, which never
// get WM_PAINT, as for ordinary ones.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr DWORD kTimeoutMs = 30000;

LRESULT CALLBACK HelloProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(hwnd, &ps);
    HBRUSH brush = ::CreateSolidBrush(RGB(40, 120, 200));
    ::FillRect(dc, &ps.rcPaint, brush);
    ::DeleteObject(brush);
    ::EndPaint(hwnd, &ps);
    return 0;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

int Hello() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = HelloProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PaintDriverHello";
  ::RegisterClassW(&wc);
  HWND hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"hello", WS_POPUP | WS_VISIBLE, 300, 200, 610, 430, nullptr,
                                nullptr, wc.hInstance, nullptr);
  if (!hwnd) return 1;
  MSG msg;
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
  return 0;
}

// What any relocating program pays before its window: a folder of its own, a copy of the
// image, a second process start. The copies are left for the benchmark script to remove.
int Relocate() {
  wchar_t own[MAX_PATH], temp[MAX_PATH];
  if (!::GetModuleFileNameW(nullptr, own, MAX_PATH) || !::GetTempPathW(MAX_PATH, temp)) return 1;
  wchar_t folder[MAX_PATH + 64];
  std::swprintf(folder, MAX_PATH + 64, L"%lspaint-relocated-%lu-%llu", temp, ::GetCurrentProcessId(),
                static_cast<unsigned long long>(::GetTickCount64()));
  if (!::CreateDirectoryW(folder, nullptr)) return 1;
  std::wstring target = std::wstring(folder) + L"\\paint_driver.exe";
  if (!::CopyFileW(own, target.c_str(), TRUE)) return 1;
  std::wstring line = L"\"" + target + L"\" --hello";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(target.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return 1;
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return 0;
}

// A 32-bit top-down copy of a screen rectangle.
struct Capture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  bool Take(int x, int y, int w, int h) {
    width = w;
    height = h;
    pixels.assign(size_t(w) * h, 0);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap) {
      HGDIOBJ old = ::SelectObject(memory, bitmap);
      ok = ::BitBlt(memory, 0, 0, w, h, screen, x, y, SRCCOPY) != FALSE;
      ::GdiFlush();
      if (ok) std::memcpy(pixels.data(), bits, pixels.size() * 4);
      ::SelectObject(memory, old);
      ::DeleteObject(bitmap);
    }
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return ok;
  }
};

struct Search {
  std::set<DWORD> pids;
  HWND best = nullptr;
  long best_area = 0;
};

BOOL CALLBACK FindLargest(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hwnd, &pid);
  if (!search->pids.count(pid) || !::IsWindowVisible(hwnd)) return TRUE;
  RECT r{};
  ::GetWindowRect(hwnd, &r);
  long area = long(r.right - r.left) * (r.bottom - r.top);
  // A quiet program's 1 x 1 window and tooltips are not the main window.
  if (r.right - r.left > 32 && r.bottom - r.top > 32 && area > search->best_area) {
    search->best = hwnd;
    search->best_area = area;
  }
  return TRUE;
}

std::set<DWORD> JobProcesses(HANDLE job) {
  std::set<DWORD> ids;
  std::vector<char> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + 64 * sizeof(ULONG_PTR));
  auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
  if (::QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, static_cast<DWORD>(buffer.size()), nullptr))
    for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) ids.insert(static_cast<DWORD>(list->ProcessIdList[i]));
  return ids;
}

double Ms(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& frequency) {
  return (to.QuadPart - from.QuadPart) * 1000.0 / frequency.QuadPart;
}

struct Result {
  double painted_ms = -1, shown_ms = -1;
  int width = 0, height = 0;
};

Result MeasureOnce(const std::wstring& command, const Capture& before) {
  Result result;
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  LARGE_INTEGER frequency, start, now;
  ::QueryPerformanceFrequency(&frequency);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  std::wstring line = command;
  ::QueryPerformanceCounter(&start);
  if (!job || !::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                                &startup, &info)) {
    std::fprintf(stderr, "paint_driver: cannot start (%lu)\n", ::GetLastError());
    return result;
  }
  ::AssignProcessToJobObject(job, info.hProcess);
  ::ResumeThread(info.hThread);
  ::CloseHandle(info.hThread);
  for (;;) {
    ::QueryPerformanceCounter(&now);
    if (Ms(start, now, frequency) > kTimeoutMs) break;
    Search search;
    search.pids = JobProcesses(job);
    search.pids.insert(info.dwProcessId);
    ::EnumWindows(FindLargest, reinterpret_cast<LPARAM>(&search));
    if (search.best) {
      if (result.shown_ms < 0) result.shown_ms = Ms(start, now, frequency);
      RECT r{};
      ::GetWindowRect(search.best, &r);
      r.left = std::max<LONG>(r.left, 0);
      r.top = std::max<LONG>(r.top, 0);
      r.right = std::min<LONG>(r.right, before.width);
      r.bottom = std::min<LONG>(r.bottom, before.height);
      Capture under;
      if (r.right > r.left && r.bottom > r.top && under.Take(r.left, r.top, r.right - r.left, r.bottom - r.top)) {
        size_t differing = 0;
        for (int y = 0; y < under.height; ++y)
          for (int x = 0; x < under.width; ++x)
            if ((under.pixels[size_t(y) * under.width + x] & 0xFFFFFF) !=
                (before.pixels[size_t(y + r.top) * before.width + x + r.left] & 0xFFFFFF))
              ++differing;
        if (differing * 4 >= under.pixels.size()) {
          ::QueryPerformanceCounter(&now);
          result.painted_ms = Ms(start, now, frequency);
          result.width = r.right - r.left;
          result.height = r.bottom - r.top;
          break;
        }
      }
    }
    ::Sleep(1);
  }
  ::TerminateJobObject(job, 0);
  ::WaitForSingleObject(info.hProcess, 5000);
  // Let the windows of the ended processes leave the screen before the next start.
  for (int i = 0; i < 100; ++i) {
    Search search;
    search.pids = JobProcesses(job);
    if (search.pids.empty()) break;
    ::Sleep(20);
  }
  ::Sleep(300);
  ::CloseHandle(info.hProcess);
  ::CloseHandle(job);
  return result;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc == 2 && std::wcscmp(argv[1], L"--hello") == 0) return Hello();
  if (argc == 2 && std::wcscmp(argv[1], L"--desktop") == 0) return ::GetDesktopWindow() ? 0 : 1;
  if (argc == 2 && std::wcscmp(argv[1], L"--noop") == 0) return 0;
  if (argc == 2 && std::wcscmp(argv[1], L"--hold") == 0) {
    if (!::GetDesktopWindow()) return 1;
    ::Sleep(INFINITE);
    return 0;
  }
  if (argc == 2 && std::wcscmp(argv[1], L"--relocate") == 0) return Relocate();
  if (argc < 3) {
    std::fprintf(stderr, "usage: paint_driver <runs> <command line> | paint_driver --hello | --desktop | --noop | --hold | --relocate\n");
    return 2;
  }
  int runs = std::max(1, _wtoi(argv[1]));
  // The program's command line is the rest of ours, after our own path and the run count.
  // Skipped token by token: the count's digits may also occur in our path.
  const wchar_t* rest = ::GetCommandLineW();
  for (int token = 0; token < 2; ++token) {
    while (*rest == L' ' || *rest == L'\t') ++rest;
    bool quoted = false;
    for (; *rest && (quoted || (*rest != L' ' && *rest != L'\t')); ++rest)
      if (*rest == L'"') quoted = !quoted;
  }
  while (*rest == L' ' || *rest == L'\t') ++rest;
  std::wstring command = rest;

  std::vector<double> times;
  for (int i = 0; i <= runs; ++i) {  // run 0 warms the caches and is not counted
    Capture before;
    if (!before.Take(0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN))) {
      std::fprintf(stderr, "paint_driver: cannot read the screen\n");
      return 2;
    }
    Result r = MeasureOnce(command, before);
    std::printf("run=%d ms=%.1f shown_ms=%.1f size=%dx%d%s\n", i, r.painted_ms, r.shown_ms, r.width, r.height,
                i == 0 ? " (warm-up)" : "");
    std::fflush(stdout);
    if (r.painted_ms < 0) return 1;
    if (i > 0) times.push_back(r.painted_ms);
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  double median = sorted.size() % 2 ? sorted[sorted.size() / 2]
                                    : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
  std::printf("median_ms=%.1f min_ms=%.1f max_ms=%.1f\n", median, sorted.front(), sorted.back());
  return 0;
}
