// An accessibility client, as a screen reader is one: for every visible top-level window of
// the skinned window class it asks the system for the window's client object
// (AccessibleObjectFromWindow) and prints one JSON line with the window's title and screen
// rectangle and, for each child, its name, role, state, value, default action and location.
#include <windows.h>
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text, int length = -1) {
  if (!text) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], n, nullptr, nullptr);
  if (length < 0 && !out.empty()) out.pop_back();
  return out;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof(buf), "\\u%04x", c);
      out += buf;
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string Take(BSTR text, HRESULT hr) {
  std::string out = (SUCCEEDED(hr) && text) ? Quoted(Utf8(text, static_cast<int>(SysStringLen(text)))) : "null";
  if (text) SysFreeString(text);
  return out;
}

BOOL CALLBACK Collect(HWND window, LPARAM list) {
  wchar_t cls[64] = {};
  GetClassNameW(window, cls, 64);
  if (IsWindowVisible(window) && lstrcmpW(cls, L"CHWindow") == 0)
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

void Describe(HWND window) {
  IAccessible* acc = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&acc))) || !acc)
    return;
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  RECT r;
  GetWindowRect(window, &r);
  long count = 0;
  acc->get_accChildCount(&count);
  std::printf("{\"hwnd\": %lu, \"title\": %s, \"rect\": [%ld, %ld, %ld, %ld], \"children\": [",
              static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window)), Quoted(Utf8(title)).c_str(), r.left,
              r.top, r.right - r.left, r.bottom - r.top);
  for (long id = 1; id <= count; ++id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    BSTR text = nullptr;
    HRESULT hr = acc->get_accName(child, &text);
    const std::string name = Take(text, hr);
    text = nullptr;
    hr = acc->get_accValue(child, &text);
    const std::string value = Take(text, hr);
    text = nullptr;
    hr = acc->get_accDefaultAction(child, &text);
    const std::string action = Take(text, hr);
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    acc->get_accRole(child, &role);
    acc->get_accState(child, &state);
    long x = 0, y = 0, w = 0, h = 0;
    acc->accLocation(&x, &y, &w, &h, child);
    std::printf("%s{\"id\": %ld, \"name\": %s, \"role\": %ld, \"state\": %ld, \"value\": %s, \"action\": %s, "
                "\"location\": [%ld, %ld, %ld, %ld]}",
                id > 1 ? ", " : "", id, name.c_str(), role.vt == VT_I4 ? role.lVal : -1L,
                state.vt == VT_I4 ? state.lVal : -1L, value.c_str(), action.c_str(), x, y, w, h);
  }
  VARIANT focus;
  VariantInit(&focus);
  const HRESULT hr = acc->get_accFocus(&focus);
  std::printf("], \"focus\": %ld}\n", (hr == S_OK && focus.vt == VT_I4) ? focus.lVal : -1L);
  acc->Release();
}

// Prints the focus, state and value events of the other processes' windows as a screen
// reader receives them: {"event": "focus" | "state" | "value", "name": ..., "state": ...,
// "value": ...}, read from the object each event names.
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  IAccessible* acc = nullptr;
  VARIANT id;
  VariantInit(&id);
  if (FAILED(AccessibleObjectFromEvent(window, object, child, &acc, &id)) || !acc) return;
  BSTR text = nullptr;
  HRESULT hr = acc->get_accName(id, &text);
  const std::string name = Take(text, hr);
  text = nullptr;
  hr = acc->get_accValue(id, &text);
  const std::string value = Take(text, hr);
  VARIANT state;
  VariantInit(&state);
  acc->get_accState(id, &state);
  const char* kind = event == EVENT_OBJECT_FOCUS ? "focus" : event == EVENT_OBJECT_STATECHANGE ? "state" : "value";
  std::printf("{\"event\": \"%s\", \"name\": %s, \"state\": %ld, \"value\": %s}\n", kind, name.c_str(),
              state.vt == VT_I4 ? state.lVal : -1L, value.c_str());
  std::fflush(stdout);
  acc->Release();
}

// Listens to the events and also polls for visible progress bars, printing
// {"progress": value} whenever the value differs from the last one, until `seconds` pass.
void WatchProgress(int seconds) {
  std::string last;
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_VALUECHANGE, nullptr, OnEvent, 0, 0,
                                       WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
  const DWORD end = GetTickCount() + static_cast<DWORD>(seconds) * 1000;
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::vector<HWND> windows;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
    for (HWND window : windows) {
      IAccessible* acc = nullptr;
      if (FAILED(AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&acc))) || !acc)
        continue;
      long count = 0;
      acc->get_accChildCount(&count);
      for (long id = 1; id <= count; ++id) {
        VARIANT child, role, state;
        VariantInit(&child);
        VariantInit(&role);
        VariantInit(&state);
        child.vt = VT_I4;
        child.lVal = id;
        if (FAILED(acc->get_accRole(child, &role)) || role.vt != VT_I4 || role.lVal != ROLE_SYSTEM_PROGRESSBAR) continue;
        acc->get_accState(child, &state);
        if (state.vt == VT_I4 && (state.lVal & STATE_SYSTEM_INVISIBLE)) continue;
        BSTR text = nullptr;
        const HRESULT hr = acc->get_accValue(child, &text);
        const std::string value = Take(text, hr);
        if (value != last) {
          std::printf("{\"progress\": %s}\n", value.c_str());
          std::fflush(stdout);
          last = value;
        }
      }
      acc->Release();
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  if (hook) UnhookWinEvent(hook);
}

}  // namespace

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (argc == 3 && std::string(argv[1]) == "--watch") {
    WatchProgress(std::atoi(argv[2]));
    CoUninitialize();
    return 0;
  }
  std::vector<HWND> windows;
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
  for (HWND window : windows) Describe(window);
  std::fflush(stdout);
  CoUninitialize();
  return windows.empty() ? 3 : 0;
}
