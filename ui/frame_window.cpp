#include "ui/frame_window.h"

#include "ui/button.h"
#include "ui/draw.h"
#include "ui/resource.h"

namespace {
const char* const kNormalPaths[UIFrameWindow::kPartCount] = {
    "Frames/Top/normal", "Frames/Left/normal", "Frames/Right/normal", "Frames/Bottom/normal"};
const char* const kGrayedPaths[UIFrameWindow::kPartCount] = {
    "Frames/Top/grayed", "Frames/Left/grayed", "Frames/Right/grayed", "Frames/Bottom/grayed"};
// Corner zones of a resizable frame.
constexpr int kCorner = 4;
constexpr int kTopEdge = 2;
}  // namespace

UIFrameWindow::UIFrameWindow() { kind_ = kUIFrameWindow; }

UIFrameWindow::~UIFrameWindow() {
  close_ = restore_ = maximize_ = minimize_ = nullptr;  // deleted with the other children
}

LRESULT UIFrameWindow::OnCreate(WPARAM, LPARAM) {
  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  if (style & (WS_BORDER | WS_DLGFRAME))
    SetWindowLongPtrW(hwnd_, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_BORDER | WS_DLGFRAME));
  return 0;
}

LRESULT UIFrameWindow::OnNcPaint(WPARAM, LPARAM) { return 0; }

LRESULT UIFrameWindow::OnNcActivate(WPARAM, LPARAM) { return 1; }

LRESULT UIFrameWindow::OnNcCalcSize(WPARAM wParam, LPARAM lParam) {
  const RECT proposed = (!wParam && lParam) ? *reinterpret_cast<RECT*>(lParam) : RECT{};
  LRESULT r = DefaultProc(WM_NCCALCSIZE, wParam, lParam);
  if (!wParam && lParam) {
    // Also at creation (no position record): no border, the client is the whole window.
    *reinterpret_cast<RECT*>(lParam) = proposed;
  } else if (wParam && lParam) {
    auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam);
    if (const WINDOWPOS* pos = params->lppos)
      params->rgrc[0] = RECT{pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy};
  }
  return r;
}

bool UIFrameWindow::ChildCovers(POINT p) const {
  // Labels never block dragging; hidden children cannot be seen or clicked.
  for (const auto& child : Children())
    if (child->IsVisible() && !child->IgnoresDragging() && PtInRect(&child->GetRect(), p))
      return true;
  return false;
}

LRESULT UIFrameWindow::OnNcHitTest(WPARAM wParam, LPARAM lParam) {
  POINT p = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ScreenToClient(hwnd_, &p);
  const LRESULT def = DefaultProc(WM_NCHITTEST, wParam, lParam);
  const RECT& top = parts_[kTop].rect;
  const RECT& left = parts_[kLeft].rect;
  const RECT& right = parts_[kRight].rect;
  const RECT& bottom = parts_[kBottom].rect;
  const bool sizable = (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_THICKFRAME) != 0;
  if (!sizable) {
    if (PtInRect(&top, p)) return ChildCovers(p) ? def : HTCAPTION;
    return def;
  }
  if (PtInRect(&top, p)) {
    if (ChildCovers(p)) return def;
    if (p.x < top.left + kCorner && p.y < top.top + kCorner) return HTTOPLEFT;
    if (p.x >= top.right - kCorner && p.y < top.top + kCorner) return HTTOPRIGHT;
    if (p.y < top.top + kTopEdge) return HTTOP;
    return HTCAPTION;
  }
  if (PtInRect(&left, p)) return p.y >= left.bottom - kCorner ? HTBOTTOMLEFT : HTLEFT;
  if (PtInRect(&right, p)) return p.y >= right.bottom - kCorner ? HTBOTTOMRIGHT : HTRIGHT;
  if (PtInRect(&bottom, p)) {
    if (p.x < bottom.left + kCorner) return HTBOTTOMLEFT;
    if (p.x >= bottom.right - kCorner) return HTBOTTOMRIGHT;
    return HTBOTTOM;
  }
  return def;
}

LRESULT UIFrameWindow::OnSysCommand(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefaultProc(WM_SYSCOMMAND, wParam, lParam);
  if (maximize_ && hwnd_ && IsWindow(hwnd_)) {
    const bool zoomed = IsZoomed(hwnd_) != FALSE;
    UIButton* hide = zoomed ? maximize_ : restore_;
    UIButton* show = zoomed ? restore_ : maximize_;
    if (hide && hide->IsVisible()) hide->SetVisible(false);
    if (show && !show->IsVisible()) show->SetVisible(true);
  }
  return r;
}

void UIFrameWindow::Paint(HDC dc, const RECT&, const RECT&) {
  DrawStyle(client_rect_, client_style_, dc);
  for (const FramePart& part : parts_) DrawStyle(part.rect, part.normal, dc);
}

bool UIFrameWindow::LoadSkin(IResource* resource, const char* windowName, const JValue* base) {
  if (!resource) return false;
  SyncHostRect();
  const JValue* node = resource->Find(windowName, base);
  if (node) {
    client_style_ = resource->GetStyle("Client/bkgnd", node);
    for (int i = 0; i < kPartCount; ++i) {
      parts_[i].normal = resource->GetStyle(kNormalPaths[i], node);
      parts_[i].grayed = resource->GetStyle(kGrayedPaths[i], node);
    }
    struct Role {
      const char* path;
      UIButton** slot;
    } roles[] = {{"SysBtns/Close", &close_},
                 {"SysBtns/Restore", &restore_},
                 {"SysBtns/Maximize", &maximize_},
                 {"SysBtns/Minimize", &minimize_}};
    for (const Role& role : roles) {
      if (!resource->Find(role.path, node)) continue;
      auto button = std::make_unique<UIButton>();
      button->LoadSkin(resource, role.path, node);
      // Reached by Esc (close) or the system menu, not by Tab.
      button->SetTabStop(false);
      *role.slot = AddChild(std::move(button));
    }
    if (restore_) restore_->SetVisible(false);
    if (close_) SetCancelButton(close_);
    // The keyboard's focus mark: the window's own "FocusMark" or the pack's.
    const JValue* mark = resource->Find("FocusMark", node);
    if (!mark) mark = resource->Find("FocusMark", nullptr);
    if (mark) SetFocusMarkStyle(resource->GetColor("cr", mark), resource->GetInt("outset", mark));
  }
  OnSizeChanged();
  return true;
}

LRESULT UIFrameWindow::OnChildNotify(UIObject* sender, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_COMMAND || !sender || !hwnd_) return 0;
  WPARAM command = 0;
  if (sender == close_) command = SC_CLOSE;
  else if (sender == maximize_) command = SC_MAXIMIZE;
  else if (sender == minimize_) command = SC_MINIMIZE;
  else if (sender == restore_) command = SC_RESTORE;
  // Posted: the button's own WM_COMMAND must reach the window before a close destroys it.
  if (command) PostMessageW(hwnd_, WM_SYSCOMMAND, command, 0);
  return 0;
}

void UIFrameWindow::OnSizeChanged() {
  SyncHostRect();
  const int R = rect_.right, B = rect_.bottom;
  const int t = parts_[kTop].normal.bg_height;
  const int l = parts_[kLeft].normal.bg_width;
  const int r = parts_[kRight].normal.bg_width;
  const int b = parts_[kBottom].normal.bg_height;
  client_rect_ = RECT{l, t, R - r, B - b};
  parts_[kTop].rect = RECT{0, 0, R, t};
  parts_[kLeft].rect = RECT{0, t, l, B - b};
  parts_[kRight].rect = RECT{R - r, t, R, B - b};
  parts_[kBottom].rect = RECT{0, B - b, R, B};
  if (!hwnd_ || !IsWindow(hwnd_)) return;
  if (layered_) {
    SetWindowRgn(hwnd_, nullptr, FALSE);
  } else {
    HRGN region = CreateRectRgn(0, 0, R + 1, B + 1);
    if (region && !SetWindowRgn(hwnd_, region, FALSE)) DeleteObject(region);  // owned by the system on success
  }
}
