// Shared pieces of the framework's window tests: window class registration,
// recording hosts and elements, plain and layered host windows, a tiny in-memory skin resource, solid-colour
// bitmaps and pixel reads.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ui/app.h"
#include "ui/bitmap.h"
#include "ui/object.h"
#include "ui/resource.h"

namespace uitest {

// Registers "CHWindow" once through the application object.
class TestApp : public CHApp {
 public:
  bool InitInstance() override { return true; }
  bool ExitInstance() override { return true; }
  CHWindow* GetMainWnd() override { return nullptr; }
};

inline void EnsureWindowClass() {
  static TestApp app;
  static ATOM atom = app.InitApplication(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(),
                                         SW_SHOW);
  (void)atom;
}

// Runs the thread's queue until it is empty.
inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The quit request the window thread received (-1: none), removing it; other messages
// waiting on the thread are dispatched.
inline int TakeQuitCode() {
  MSG msg;
  int code = -1;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) code = static_cast<int>(msg.wParam);
    else ::DispatchMessageW(&msg);
  }
  return code;
}

inline LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// Real window messages: a move, then press and release at one point.
inline void Click(HWND hwnd, int x, int y) {
  SendMessageW(hwnd, WM_MOUSEMOVE, 0, At(x, y));
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, At(x, y));
}

// A host window that records the commands it receives.
class HostWindow : public UIObject {
 public:
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override {
    commands.push_back(static_cast<int>(wParam));
    return UIObject::OnCommand(wParam, lParam);
  }
  std::vector<int> commands;
};

// A child's notification as a recording element heard it, with the number of commands the
// host window had received by then (which of the two heard first).
struct ChildNote {
  UIObject* sender;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  size_t host_commands_before;
};

// An element (or host window) that records the notifications its children send, then passes
// them on to its own parent.
class NoteRecorder : public UIObject {
 public:
  explicit NoteRecorder(const std::vector<int>* host_commands = nullptr) : host_commands_(host_commands) {}
  LRESULT OnChildNotify(UIObject* sender, UINT msg, WPARAM wParam, LPARAM lParam) override {
    notes.push_back(ChildNote{sender, msg, wParam, lParam, host_commands_ ? host_commands_->size() : 0});
    return UIObject::OnChildNotify(sender, msg, wParam, lParam);
  }
  std::vector<ChildNote> notes;

 private:
  const std::vector<int>* host_commands_;
};

// Shows a host without activating it and runs the queue.
inline void ShowHost(UIObject* host) {
  ShowWindow(host->GetHwnd(), SW_SHOWNOACTIVATE);
  Pump();
}

// Creates `host` as a visible popup of the given client size at (40, 40).
inline bool CreateHost(UIObject* host, int width, int height, DWORD exStyle = 0) {
  EnsureWindowClass();
  if (!host->Create(nullptr, L"test", WS_POPUP, exStyle, 40, 40, width, height, nullptr,
                    L"CHWindow"))
    return false;
  ShowHost(host);
  return true;
}

// Creates `host` as a hidden layered popup at (x, y): it paints into a back buffer whose
// pixels the tests read. Shown with ShowHost once its children are made.
inline bool CreateLayeredHost(UIObject* host, int width, int height, int x = 40, int y = 40) {
  EnsureWindowClass();
  return host->Create(nullptr, L"test", WS_POPUP, 0, x, y, width, height, nullptr, L"CHWindow") &&
         host->EnableLayered();
}

// An opaque 32-bit bitmap of one colour (premultiplied with alpha 255).
inline std::unique_ptr<CHBitmap> SolidBitmap(int w, int h, COLORREF colour, BYTE alpha = 255) {
  auto bmp = std::make_unique<CHBitmap>();
  if (!bmp->Create(w, h, 32)) return nullptr;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = bmp->Bits() + y * bmp->Stride() + x * 4;
      p[0] = static_cast<unsigned char>(GetBValue(colour) * alpha / 255);
      p[1] = static_cast<unsigned char>(GetGValue(colour) * alpha / 255);
      p[2] = static_cast<unsigned char>(GetRValue(colour) * alpha / 255);
      p[3] = alpha;
    }
  return bmp;
}

// A style whose background is all of `bitmap` (which the caller keeps alive).
inline SkinStyle SolidStyle(CHBitmap* bitmap) {
  SkinStyle style;
  style.background = bitmap;
  style.bg_width = bitmap->Width();
  style.bg_height = bitmap->Height();
  return style;
}

// Pixel (x, y) from the top of a bottom-up 32-bit buffer as 0xAARRGGBB.
inline uint32_t PixelAt(const unsigned char* bits, int stride, int height, int x, int y) {
  const unsigned char* p = bits + static_cast<size_t>(height - 1 - y) * stride + x * 4;
  return (static_cast<uint32_t>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
}
inline uint32_t PixelAt(const CHBitmap& b, int x, int y) {
  return PixelAt(b.Bits(), b.Stride(), b.Height(), x, y);
}

// A skin resource held in maps keyed by full paths ("Window/Control/normal").
// Find hands out pointers to stored path strings as node handles.
class FakeResource : public IResource {
 public:
  void AddNode(const std::string& path) {
    std::string prefix;
    size_t start = 0;
    while (start <= path.size()) {
      size_t slash = path.find('/', start);
      prefix = path.substr(0, slash);
      nodes_.insert(prefix);
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  void SetRect(const std::string& path, RECT r) { AddNode(path); rects_[path] = r; }
  void SetInt(const std::string& path, int v) { AddNode(path); ints_[path] = v; }
  void SetStyle(const std::string& path, const SkinStyle& s) { AddNode(path); styles_[path] = s; }
  void SetTextStyle(const std::string& path, const SkinTextStyle& s) {
    AddNode(path);
    text_styles_[path] = s;
  }

  bool LoadFromResource(HMODULE, const wchar_t*, int) override { return false; }
  bool LoadFromFile(const wchar_t*) override { return false; }
  bool LoadFromMemory(const void*, size_t) override { return false; }
  const JValue* Find(const char* path, const JValue* base) override {
    auto it = nodes_.find(Join(path, base));
    return it == nodes_.end() ? nullptr : reinterpret_cast<const JValue*>(&*it);
  }
  int GetInt(const char* path, const JValue* base) override {
    auto it = ints_.find(Join(path, base));
    return it == ints_.end() ? 0 : it->second;
  }
  RECT GetRect(const char* path, const JValue* base) override {
    auto it = rects_.find(Join(path, base));
    return it == rects_.end() ? RECT{} : it->second;
  }
  SkinStyle GetStyle(const char* path, const JValue* base) override {
    auto it = styles_.find(Join(path, base));
    return it == styles_.end() ? SkinStyle{} : it->second;
  }
  POINT GetPoint(const char*, const JValue*) override { return POINT{}; }
  COLORREF GetColor(const char*, const JValue*) override { return 0; }
  SkinTextStyle GetTextStyle(const char* path, const JValue* base) override {
    auto it = text_styles_.find(Join(path, base));
    return it == text_styles_.end() ? SkinTextStyle{} : it->second;
  }
  HFONT GetFont(int) override { return nullptr; }
  CHBitmap* GetImage(int, bool) override { return nullptr; }
  bool GetBlob(const char*, int, std::string& out) override {
    out.clear();
    return false;
  }
  HFONT GetDefaultFont() override { return nullptr; }
  HFONT GetDefaultBoldFont() override { return nullptr; }
  HFONT GetDefaultUnderlineFont() override { return nullptr; }
  HFONT GetDefaultBoldUnderlineFont() override { return nullptr; }
  bool SetColorize(int, int, int) override { return true; }
  COLORREF TransformColor(COLORREF c) override { return c; }
  int GetHue() override { return 0; }
  int GetSaturation() override { return 0; }
  int GetLightness() override { return 0; }

 private:
  static std::string Join(const char* path, const JValue* base) {
    std::string full = base ? *reinterpret_cast<const std::string*>(base) : std::string();
    std::string p = path ? path : "";
    size_t start = 0;
    while (start < p.size()) {
      size_t slash = p.find('/', start);
      std::string seg = p.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (!seg.empty()) full += (full.empty() ? "" : "/") + seg;
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    return full;
  }
  std::set<std::string> nodes_;
  std::map<std::string, RECT> rects_;
  std::map<std::string, int> ints_;
  std::map<std::string, SkinStyle> styles_;
  std::map<std::string, SkinTextStyle> text_styles_;
};

}  // namespace uitest
