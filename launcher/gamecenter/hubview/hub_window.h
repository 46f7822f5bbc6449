// The game center's main window: a "CHWindow" showing the start page, drawn with GDI.
#pragma once

#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "launcher/gamecenter/hubview/hubview.h"
#include "launcher/gamecenter/vistrel/ch_window.h"

class CHubWindow : public CHubview, public CHWindow {
 public:
  CHubWindow(int client_type, int product_id, const wchar_t* version);
  ~CHubWindow() override;

  void Destroy(unsigned int flags) override;
  HWND GetMainHWND() const override { return hwnd_; }

  // Creates, centres and shows the window; false when it could not be created.
  bool Open();

  LRESULT OnPaint(WPARAM wparam, LPARAM lparam) override;
  LRESULT OnEraseBkgnd(WPARAM wparam, LPARAM lparam) override;
  LRESULT OnDestroy(WPARAM wparam, LPARAM lparam) override;

 private:
  void LoadPage();
  void DrawPage(HDC dc, const RECT& client);

  int client_type_;
  int product_id_;
  std::wstring version_;
  std::wstring title_;
  std::wstring heading_;
  std::wstring footer_;
  std::vector<std::wstring> tiles_;
  gc::ScopedGdiObject title_font_;
  gc::ScopedGdiObject text_font_;
  gc::ScopedGdiObject small_font_;
};
