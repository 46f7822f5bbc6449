#include "launcher/pintora_game_center_app.h"

#include <objbase.h>
#include <ole2.h>
// <gdiplus.h> needs the OLE declarations that WIN32_LEAN_AND_MEAN leaves out.
#include <gdiplus.h>

#include <map>
#include <string>

#include "launcher/gamecenter/dovrel/async_task.h"
#include "launcher/gamecenter/dovrel/kv_crashpost.h"
#include "launcher/gamecenter/hubview/hubview.h"
#include "launcher/gamecenter/kvlib/comm_func.h"
#include "launcher/gamecenter/kvlib/hi_file.h"
#include "launcher/gamecenter/kvlib/util.h"
#include "launcher/gamecenter/kvlib/x_thread.h"
#include "launcher/gamecenter/vistrel/x_file_loader.h"
#include "launcher/product_title.h"

namespace {

constexpr wchar_t kMutexName[] = L"Global\\Pintora_GameCenter";
constexpr UINT kBringForwardFlags = 0x020B;  // no size, no move, no redraw, no owner z-order
constexpr UINT kRestoreTimeoutMs = 5000;

const wchar_t* CurrentTitle() { return gc::ProductTitleForChannel(CCommFunc::GetChannelID(-1)); }

}  // namespace

CHPintoraGameCenterApp::CHPintoraGameCenterApp() = default;
CHPintoraGameCenterApp::~CHPintoraGameCenterApp() = default;

CHWindow* CHPintoraGameCenterApp::GetMainWnd() { return nullptr; }

bool CHPintoraGameCenterApp::InitInstance() {
  AysncTask::InitAsyncSystem();
  com_initialized_ = SUCCEEDED(::CoInitialize(nullptr));
  Gdiplus::GdiplusStartupInput gdiplus_input;
  if (Gdiplus::GdiplusStartup(&gdiplus_token_, &gdiplus_input, nullptr) != Gdiplus::Ok) gdiplus_token_ = 0;
  InitXThread();

  const std::wstring folder = CHiFile::GetModuleFolder();
  const std::wstring resource_path = folder + L"/" + L"res.data";
  CXFileLoader::GetSingleton().Init(resource_path.c_str(), 1, 0);

  const std::wstring title = CurrentTitle();

  wchar_t exe_path[MAX_PATH] = {};
  DWORD length = ::GetModuleFileNameW(nullptr, exe_path, MAX_PATH);
  if (length >= MAX_PATH) length = 0;  // truncated: no usable path
  exe_path[length] = L'\0';
  const std::wstring full_path(exe_path, length);
  const size_t slash = full_path.find_last_of(L"\\/");
  const std::wstring file_name = slash == std::wstring::npos ? full_path : full_path.substr(slash + 1);
  // The reporter sits next to the executable; only the last path component is swapped so a
  // folder that happens to carry the executable's name is left alone.
  const std::wstring reporter_path =
      slash == std::wstring::npos ? L"crashpost.exe" : full_path.substr(0, slash + 1) + L"crashpost.exe";
  if (!full_path.empty() && ::GetFileAttributesW(reporter_path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    KvCrashpost::InitCrashpost(title.c_str(), title.c_str(), full_path.c_str(), file_name.c_str(),
                               uint16_t{1}, uint16_t{0}, uint16_t{0}, uint32_t{8}, uint32_t{0}, uint16_t{1},
                               int32_t{1}, int32_t{1}, int32_t{1},
                               static_cast<uint32_t>(::GetSystemDefaultUILanguage()), uint32_t{0});
    crash_reporting_on_ = true;
  }

  mutex_.reset(::CreateMutexW(nullptr, FALSE, kMutexName));
  if (!mutex_) return false;
  if (::GetLastError() == ERROR_ALREADY_EXISTS) {
    ActivateRunningInstance();
    return false;
  }

  const std::wstring library_path = folder + L"\\Hubview.dll";
  HMODULE hubview = ::LoadLibraryW(library_path.c_str());
  if (!hubview) return false;
  auto create_hubview = reinterpret_cast<CreateHubviewFunc>(::GetProcAddress(hubview, "CreateHubview"));
  if (!create_hubview) return false;

  std::map<std::wstring, std::wstring> version_strings;
  CHUtil::GetFileVersion(full_path, version_strings);
  const auto found = version_strings.find(L"FileVersion");
  const std::wstring file_version = found == version_strings.end() ? std::wstring() : found->second;

  main_box_ = create_hubview(30, 1008, file_version.c_str());
  return true;
}

void CHPintoraGameCenterApp::ActivateRunningInstance() {
  HWND running = ::FindWindowW(L"CHWindow", CurrentTitle());
  if (!running || CHUtilEx::HasFullScreenRuning()) return;
  if (::IsIconic(running)) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(running, WM_SYSCOMMAND, SC_RESTORE, 0, SMTO_ABORTIFHUNG, kRestoreTimeoutMs, &ignored);
  } else if (::IsWindowVisible(running)) {
    ::SetWindowPos(running, HWND_TOPMOST, 0, 0, 0, 0, kBringForwardFlags);
    ::SetWindowPos(running, HWND_NOTOPMOST, 0, 0, 0, 0, kBringForwardFlags);
  } else {
    ::ShowWindow(running, SW_SHOWNORMAL);
  }
}

int CHPintoraGameCenterApp::Run() {
  MSG message;
  BOOL got;
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) continue;
    if (!CHApp::PreTranslateMessage(&message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  CleanUp();
  return 0;
}

bool CHPintoraGameCenterApp::ExitInstance() {
  CleanUp();
  return true;
}

void CHPintoraGameCenterApp::CleanUp() {
  if (main_box_) {
    main_box_->Destroy(1);
    main_box_ = nullptr;
  }
  mutex_.reset();
  UnInitXThread();
  if (gdiplus_token_) {
    Gdiplus::GdiplusShutdown(gdiplus_token_);
    gdiplus_token_ = 0;
  }
  if (com_initialized_) {
    ::CoUninitialize();
    com_initialized_ = false;
  }
}
