#include "ui/object.h"

#include <windowsx.h>

#include <cstring>

#include "ui/accessible.h"
#include "ui/default_fonts.h"
#include "ui/draw_geometry.h"
#include "ui/focus_order.h"
#include "ui/resource.h"

namespace {

POINT PointFromLParam(LPARAM lParam) {
  // Client coordinates as the unsigned low and high words.
  return POINT{static_cast<LONG>(LOWORD(lParam)), static_cast<LONG>(HIWORD(lParam))};
}

bool Intersect(RECT* out, const RECT& a, const RECT& b) {
  return IntersectRect(out, &a, &b) != FALSE;
}

bool Usable(const UIObject* o) { return o && o->IsEnabled() && o->IsVisible(); }

}  // namespace

UIObject::UIObject() {
  // Default fonts exist once the first element does.
  gc::DefaultRegularFont();
  gc::DefaultBoldFont();
}

UIObject::~UIObject() {
  hover_child_ = nullptr;
  focus_ = nullptr;
  children_.clear();
  if (tooltip_ && IsWindow(tooltip_)) DestroyWindow(tooltip_);
  tooltip_ = nullptr;
  timers_.clear();
  ReleaseBackBuffer();
}

HFONT UIObject::DefaultFont() { return gc::DefaultRegularFont(); }
HFONT UIObject::DefaultBoldFont() { return gc::DefaultBoldFont(); }

// ---- tree and layout -------------------------------------------------------

UIObject* UIObject::AddChild(std::unique_ptr<UIObject> child) {
  if (!child) return nullptr;
  SyncHostRect();
  UIObject* raw = child.get();
  raw->parent_ = this;
  children_.push_back(std::move(child));
  if (raw->place_width_ > 0 && raw->place_height_ > 0) raw->Relayout();
  for (auto& grandchild : raw->children_)
    if (grandchild->place_width_ > 0 && grandchild->place_height_ > 0) grandchild->Relayout();
  return raw;
}

void UIObject::LoadIdAndSize(IResource* resource, const JValue* node, bool readId) {
  if (readId) id_ = resource->GetInt("id", node);
  const RECT size = resource->GetRect("size", node);  // [x, y, w, h]
  place_x_ = size.left;
  place_y_ = size.top;
  place_width_ = size.right;
  place_height_ = size.bottom;
}

void UIObject::SyncHostRect() {
  if (hwnd_ && IsRectEmpty(&rect_) && IsWindow(hwnd_)) GetClientRect(hwnd_, &rect_);
}

void UIObject::Relayout() {
  if (parent_ && place_width_ > 0 && place_height_ > 0) {
    const RECT& p = parent_->rect_;
    const gc::Edges r = gc::PlaceInParent({p.left, p.top, p.right, p.bottom}, place_x_, place_y_,
                                          place_width_, place_height_);
    rect_ = RECT{r.left, r.top, r.right, r.bottom};
    for (auto& child : children_)
      if (child->place_width_ > 0 && child->place_height_ > 0) child->Relayout();
  }
  UpdateTooltipRect(false);
}

void UIObject::DropFocusWithin() {
  UIObject* host = FindHost();
  if (!host || !host->focus_) return;
  for (UIObject* o = host->focus_; o; o = o->parent_) {
    if (o != this) continue;
    UIObject* old = host->focus_;
    host->focus_ = nullptr;
    old->HandleKillFocus(nullptr);
    return;
  }
}

bool UIObject::Reachable() const {
  for (const UIObject* o = this; o; o = o->parent_) {
    if (!Usable(o)) return false;
    if (o->hwnd_) break;
  }
  return true;
}

void UIObject::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  // A hidden element (or one inside a hidden group) must not keep taking keys.
  if (!visible) DropFocusWithin();
  HandleShow(visible);
  RECT area = rect_;
  Invalidate(&area, false);
  UpdateTooltipRect(true);
  if (!hwnd_) NotifyAccessibleEvent(visible ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE);
}

void UIObject::SetEnabled(bool enabled) {
  const bool changed = enabled_ != enabled;
  enabled_ = enabled;
  if (!enabled) DropFocusWithin();
  RECT area = rect_;
  Invalidate(&area, false);
  if (changed && !hwnd_) NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
}

void UIObject::SetPlacement(int x, int y, int width, int height) {
  place_x_ = x;
  place_y_ = y;
  if (width >= 0) place_width_ = width;
  if (height >= 0) place_height_ = height;
  if (place_width_ > 0 && place_height_ > 0) Relayout();
  RECT area = rect_;
  Invalidate(&area, false);
}

bool UIObject::GetPlacement(RECT* out) const {
  if (!out) return false;
  *out = RECT{place_x_, place_y_, place_width_, place_height_};
  return true;
}

UIObject* UIObject::ChildFromPoint(POINT point) const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if ((*it)->visible_ && PtInRect(&(*it)->rect_, point)) return it->get();
  return nullptr;
}

UIObject* UIObject::FindHost() {
  for (UIObject* o = this; o; o = o->parent_)
    if (o->hwnd_) return o;
  return nullptr;
}

HWND UIObject::GetHostWindow() {
  if (hwnd_) return hwnd_;
  return parent_ ? parent_->GetHostWindow() : nullptr;
}

void UIObject::UpdateTooltipRect(bool recurse) {
  if (has_tooltip_) {
    UIObject* owner = this;
    while (owner && !owner->tooltip_) owner = owner->parent_;
    HWND host = GetHostWindow();
    if (owner && host) {
      TOOLINFOW info = {};
      info.cbSize = sizeof(info);
      info.hwnd = host;
      info.uId = reinterpret_cast<UINT_PTR>(this);
      info.rect = visible_ ? rect_ : RECT{-1, -1, 0, 0};
      SendMessageW(owner->tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
    }
  }
  if (recurse)
    for (auto& child : children_) child->UpdateTooltipRect(true);
}

// ---- painting --------------------------------------------------------------

void UIObject::ReleaseBackBuffer() {
  mem_dc_.Reset();
  mem_bitmap_.reset();
  mem_bits_ = nullptr;
  mem_stride_ = 0;
  mem_size_ = 0;
  mem_made_for_ = SIZE{0, 0};
}

void UIObject::EnsureBackBuffer() {
  SyncHostRect();
  const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
  if (mem_dc_ && mem_made_for_.cx == w && mem_made_for_.cy == h && mem_layered_ == layered_)
    return;
  if (!mem_dc_) {
    if (!mem_dc_.Create()) return;
    SetBkMode(mem_dc_.get(), TRANSPARENT);
    mem_dc_.UseFont(gc::DefaultRegularFont());
  }
  if (mem_bitmap_) {
    mem_dc_.UseBitmap(nullptr);
    mem_bitmap_.reset();
    mem_bits_ = nullptr;
  }
  const int bw = w > 0 ? w : 1, bh = h > 0 ? h : 1;
  if (layered_) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bw;
    info.bmiHeader.biHeight = bh;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    mem_bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    mem_bits_ = static_cast<unsigned char*>(bits);
    mem_stride_ = bw * 4;
    mem_size_ = static_cast<size_t>(mem_stride_) * bh;
  } else {
    HDC screen = GetDC(nullptr);
    mem_bitmap_.reset(CreateCompatibleBitmap(screen, bw, bh));
    ReleaseDC(nullptr, screen);
    mem_stride_ = 0;
    mem_size_ = 0;
  }
  if (mem_bitmap_) mem_dc_.UseBitmap(mem_bitmap_.get());
  mem_made_for_ = SIZE{w, h};
  mem_layered_ = layered_;
}

HDC UIObject::GetMemDC() {
  if (hwnd_) {
    EnsureBackBuffer();
    return mem_dc_.get();
  }
  return parent_ ? parent_->GetMemDC() : nullptr;
}

void UIObject::Paint(HDC, const RECT&, const RECT&) {}

void UIObject::PaintChildren(HDC dc, const RECT& clip) {
  for (auto& child : children_) {
    if (!child->visible_) continue;
    RECT r;
    if (!Intersect(&r, rect_, clip) || !Intersect(&r, r, child->rect_)) continue;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
    child->Paint(dc, child->rect_, r);
    RestoreDC(dc, saved);
    child->PaintChildren(dc, r);
  }
}

LRESULT UIObject::OnPaint(WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd_, &ps);
  if (layered_ || IsRectEmpty(&ps.rcPaint)) {
    EndPaint(hwnd_, &ps);
    return 0;
  }
  EnsureBackBuffer();
  if (mem_dc_.get()) {
    const RECT area = ps.rcPaint;
    const int saved = SaveDC(mem_dc_.get());
    IntersectClipRect(mem_dc_.get(), area.left, area.top, area.right, area.bottom);
    Paint(mem_dc_.get(), rect_, area);
    PaintChildren(mem_dc_.get(), area);
    PaintFocusMark(mem_dc_.get(), area);
    RestoreDC(mem_dc_.get(), saved);
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, mem_dc_.get(),
           area.left, area.top, SRCCOPY);
  }
  EndPaint(hwnd_, &ps);
  return 0;
}

LRESULT UIObject::PaintLayered(const RECT* given) {
  if (!layered_ || !hwnd_) return 0;
  RECT client;
  GetClientRect(hwnd_, &client);
  RECT area = client;
  if (given && !Intersect(&area, client, *given)) return 0;
  if (IsRectEmpty(&area)) return 0;
  EnsureBackBuffer();
  if (!mem_dc_.get() || !mem_bits_) return 0;
  GdiFlush();
  // Cleared pixels become fully transparent black: with premultiplied colour
  // a zero alpha must carry zero colour, or the system adds it to what is behind.
  const int height = mem_made_for_.cy;
  for (int y = area.top; y < area.bottom && y < height; ++y) {
    unsigned char* row = mem_bits_ + static_cast<size_t>(height - 1 - y) * mem_stride_;
    for (int x = area.left; x < area.right && x < mem_made_for_.cx; ++x) {
      unsigned char* px = row + x * 4;
      px[0] = px[1] = px[2] = px[3] = 0;
    }
  }
  const int saved = SaveDC(mem_dc_.get());
  IntersectClipRect(mem_dc_.get(), area.left, area.top, area.right, area.bottom);
  Paint(mem_dc_.get(), rect_, area);
  PaintChildren(mem_dc_.get(), area);
  PaintFocusMark(mem_dc_.get(), area);
  GdiFlush();
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  POINT dest = {wr.left, wr.top};
  SIZE size = {wr.right - wr.left, wr.bottom - wr.top};
  POINT origin = {0, 0};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, window_alpha_, AC_SRC_ALPHA};
  BOOL pushed = UpdateLayeredWindow(hwnd_, nullptr, &dest, &size, mem_dc_.get(), &origin, 0, &blend,
                                    ULW_ALPHA);
  RestoreDC(mem_dc_.get(), saved);
  return pushed;
}

void UIObject::Invalidate(const RECT* rect, bool erase) {
  if (!hwnd_) {
    if (parent_) parent_->Invalidate(rect ? rect : &rect_, erase);
    return;
  }
  if (!IsWindowVisible(hwnd_) || resizing_) return;
  if (layered_) {
    if (GetWindowThreadProcessId(hwnd_, nullptr) != GetCurrentThreadId()) {
      // From another thread the caller's rectangle may be gone before the
      // window thread gets to it: ask for a full repaint instead.
      PostMessageW(hwnd_, gc::kLayeredPaintMessage, 0, 0);
      return;
    }
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hwnd_, gc::kLayeredPaintMessage, reinterpret_cast<WPARAM>(rect), 0,
                        SMTO_NORMAL, 0, &result);
  } else {
    InvalidateRect(hwnd_, rect, erase ? TRUE : FALSE);
  }
}

LRESULT UIObject::OnEraseBkgnd(WPARAM, LPARAM) { return 1; }

LRESULT UIObject::OnShowWindow(WPARAM wParam, LPARAM lParam) {
  if (wParam) {
    // A window comes up with the focus on its primary button; the mark waits for the keyboard.
    focus_mark_shown_ = false;
    if (primary_ && primary_->FindHost() == this && primary_->Reachable()) SetFocusElement(primary_);
  }
  // Every show repaints in full: invalidations while hidden were dropped.
  if (layered_ && wParam) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(hwnd_, gc::kLayeredPaintMessage, 0, 0, SMTO_NORMAL, 0, &result);
  }
  return DefaultProc(WM_SHOWWINDOW, wParam, lParam);
}

LRESULT UIObject::OnWindowPosChanged(WPARAM wParam, LPARAM lParam) {
  const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
  if (pos && !(pos->flags & (SWP_NOSIZE | SWP_NOCOPYBITS))) {
    RECT client;
    GetClientRect(hwnd_, &client);
    if (!EqualRect(&client, &rect_)) {
      rect_ = client;
      resizing_ = true;
      for (auto& child : children_)
        if (child->place_width_ > 0 && child->place_height_ > 0) child->Relayout();
      OnSizeChanged();
    }
  }
  LRESULT r = DefaultProc(WM_WINDOWPOSCHANGED, wParam, lParam);
  if (resizing_) {
    resizing_ = false;
    if (layered_) Invalidate(nullptr, false);
  }
  return r;
}

LRESULT UIObject::DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == gc::kLayeredPaintMessage)
    return PaintLayered(reinterpret_cast<const RECT*>(wParam));
  if (msg == gc::kTakeFocusMessage && hwnd_) {
    ::SetActiveWindow(hwnd_);
    ::SetFocus(hwnd_);
    SetFocusElement(nullptr);
    ShowFocusMark(true);
    // From nothing focused, Tab lands on the first control and Shift+Tab on the last.
    std::vector<UIObject*> order = FocusOrder();
    std::vector<bool> usable;
    for (UIObject* o : order) usable.push_back(o->Reachable());
    const int next = gc::NextFocusIndex(usable, -1, wParam != 0, nullptr);
    if (next >= 0) SetFocusElement(order[next]);
    return 1;
  }
  return CHWindow::DefaultProc(msg, wParam, lParam);
}

bool UIObject::EnableLayered() {
  if (!hwnd_ || (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD)) return false;
  if (!layered_) {
    ModifyStyleEx(0, WS_EX_LAYERED);
    layered_ = (GetWindowLongPtrW(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
    Invalidate(nullptr, false);
  }
  return layered_;
}

bool UIObject::SetWindowAlpha(BYTE alpha) {
  // Kept even when it cannot be pushed now: every later push uses it.
  window_alpha_ = alpha;
  if (!layered_ || resizing_ || !hwnd_) return false;
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
  if (mem_dc_.get() && mem_bits_) {
    // Re-push the current content with the new constant alpha.
    RECT wr;
    GetWindowRect(hwnd_, &wr);
    POINT dest = {wr.left, wr.top};
    SIZE size = {wr.right - wr.left, wr.bottom - wr.top};
    POINT origin = {0, 0};
    return UpdateLayeredWindow(hwnd_, nullptr, &dest, &size, mem_dc_.get(), &origin, 0, &blend,
                               ULW_ALPHA) != FALSE;
  }
  return UpdateLayeredWindow(hwnd_, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &blend,
                             ULW_ALPHA) != FALSE;
}

// ---- mouse -----------------------------------------------------------------

LRESULT UIObject::UpdateHover(UINT flags, POINT p) {
  // A hidden element is left like one the mouse is not over.
  if (!visible_ || !PtInRect(&rect_, p)) {
    if (hovered_) {
      hovered_ = false;
      HandleMouseLeave(flags, p);
    }
    if (hover_child_) {
      hover_child_->UpdateHover(flags, p);
      hover_child_ = nullptr;
    }
    return 0;
  }
  if (!hovered_) {
    hovered_ = true;
    HandleMouseEnter(flags, p);
  }
  if (hover_child_) hover_child_->UpdateHover(flags, p);
  UIObject* under = ChildFromPoint(p);
  if (under && under == hover_child_) return 1;
  if (hover_child_ && hover_child_ != under) {
    // Still inside its rectangle but covered by a sibling on top: it leaves too.
    const POINT outside = {-1, -1};
    hover_child_->UpdateHover(flags, outside);
  }
  if (under) under->UpdateHover(flags, p);
  hover_child_ = under;
  return HandleMouseMove(flags, p);
}

UIObject* UIObject::DeepestHovered() {
  UIObject* d = this;
  while (d->hover_child_) d = d->hover_child_;
  return d;
}

LRESULT UIObject::OnMouseMove(WPARAM wParam, LPARAM lParam) {
  if (!tracking_) {
    TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd_, 0};
    tracking_ = TrackMouseEvent(&track) != FALSE;
  }
  UpdateHover(static_cast<UINT>(wParam), PointFromLParam(lParam));
  return DefaultProc(WM_MOUSEMOVE, wParam, lParam);
}

LRESULT UIObject::OnMouseLeave(WPARAM wParam, LPARAM lParam) {
  tracking_ = false;
  if (hovered_) {
    const POINT outside = {-1, -1};
    hovered_ = false;
    HandleMouseLeave(0, outside);
    UIObject* o = hover_child_;
    hover_child_ = nullptr;
    while (o) {
      if (o->hovered_) {
        o->hovered_ = false;
        o->HandleMouseLeave(0, outside);
      }
      UIObject* next = o->hover_child_;
      o->hover_child_ = nullptr;
      o = next;
    }
  }
  return DefaultProc(WM_MOUSELEAVE, wParam, lParam);
}

LRESULT UIObject::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefaultProc(WM_LBUTTONDOWN, wParam, lParam);
  if (HWND host = GetHostWindow()) SetFocus(host);
  const UINT flags = static_cast<UINT>(wParam);
  const POINT p = PointFromLParam(lParam);
  if (!hover_child_) {
    UIObject* old = focus_;
    focus_ = nullptr;
    if (old) old->HandleKillFocus(nullptr);
    HandleLButtonDown(flags, p);
    return r;
  }
  UIObject* d = DeepestHovered();
  if (!Usable(d)) return r;
  if (d != focus_) {
    UIObject* old = focus_;
    if (old) old->HandleKillFocus(d);
    focus_ = d;
    d->HandleSetFocus(old);
    d->NotifyAccessibleEvent(EVENT_OBJECT_FOCUS);
  }
  d->HandleLButtonDown(flags, p);
  return r;
}

LRESULT UIObject::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefaultProc(WM_LBUTTONUP, wParam, lParam);
  const UINT flags = static_cast<UINT>(wParam);
  const POINT p = PointFromLParam(lParam);
  if (!hover_child_) {
    HandleLButtonUp(flags, p);
  } else {
    UIObject* d = DeepestHovered();
    if (Usable(d)) d->HandleLButtonUp(flags, p);
  }
  return r;
}

LRESULT UIObject::OnLButtonDblClk(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefaultProc(WM_LBUTTONDBLCLK, wParam, lParam);
  HandleLButtonDblClk(static_cast<UINT>(wParam), PointFromLParam(lParam));
  return r;
}

LRESULT UIObject::OnRButtonUp(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefaultProc(WM_RBUTTONUP, wParam, lParam);
  HandleRButtonUp(static_cast<UINT>(wParam), PointFromLParam(lParam));
  return r;
}

LRESULT UIObject::OnRButtonDown(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefaultProc(WM_RBUTTONDOWN, wParam, lParam);
  HandleRButtonDown(static_cast<UINT>(wParam), PointFromLParam(lParam));
  return r;
}

LRESULT UIObject::OnMouseWheel(WPARAM wParam, LPARAM lParam) {
  const UINT keys = LOWORD(wParam);
  const UINT delta = HIWORD(wParam);
  // The wheel reports screen coordinates; elements work in client ones.
  POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(hwnd_, &p);
  LRESULT result = 0;
  if (!hover_child_) {
    result = HandleMouseWheel(keys, delta, p);
  } else {
    UIObject* d = DeepestHovered();
    if (Usable(d)) {
      if (d->parent_) d->parent_->HandleMouseWheel(keys, delta, p);
      result = d->HandleMouseWheel(keys, delta, p);
    }
  }
  DefaultProc(WM_MOUSEWHEEL, wParam, lParam);
  return result;
}

LRESULT UIObject::OnSetCursor(WPARAM wParam, LPARAM lParam) {
  if (HandleSetCursor()) return 1;
  return DefaultProc(WM_SETCURSOR, wParam, lParam);
}

bool UIObject::HandleSetCursor() {
  UIObject* d = hover_child_;
  if (!d) return false;
  if (d->HandleSetCursor()) return true;
  if (Usable(d) && d->cursor_) {
    if (GetCursor() != d->cursor_) ::SetCursor(d->cursor_);
    return true;
  }
  return false;
}

#define GC_PASS_DOWN(Name)                                   \
  LRESULT UIObject::Name(UINT flags, POINT point) {          \
    UIObject* d = DeepestHovered();                          \
    if (d != this && Usable(d)) return d->Name(flags, point); \
    return 0;                                                \
  }
GC_PASS_DOWN(HandleLButtonUp)
GC_PASS_DOWN(HandleLButtonDblClk)
GC_PASS_DOWN(HandleRButtonUp)
GC_PASS_DOWN(HandleRButtonDown)
#undef GC_PASS_DOWN

LRESULT UIObject::HandleLButtonDown(UINT, POINT) { return 0; }
LRESULT UIObject::HandleMouseMove(UINT, POINT) { return 0; }
LRESULT UIObject::HandleMouseEnter(UINT, POINT) { return 0; }
LRESULT UIObject::HandleMouseLeave(UINT, POINT) { return 0; }
LRESULT UIObject::HandleMouseWheel(UINT, UINT, POINT) { return 0; }
bool UIObject::HandleShow(bool) { return true; }
void UIObject::HandleTooltipText(NMTTDISPINFOW*) {}
void UIObject::HandleTimer(UINT_PTR) {}
LRESULT UIObject::HandleKeyDown(UINT, UINT) { return 0; }
LRESULT UIObject::HandleKeyUp(UINT key, UINT flags) {
  UIObject* d = DeepestHovered();
  if (d != this && Usable(d)) return d->HandleKeyUp(key, flags);
  return 0;
}
LRESULT UIObject::HandleChar(UINT, UINT) { return 0; }
LRESULT UIObject::HandleKillFocus(UIObject*) { return 0; }
LRESULT UIObject::HandleSetFocus(UIObject*) { return 0; }
bool UIObject::LoadSkin(IResource*, const char*, const JValue*) { return false; }
void UIObject::OnSizeChanged() {}

// ---- keyboard, timers, commands --------------------------------------------

UIObject* UIObject::KeyTarget() {
  // Also covers elements hidden or disabled without SetVisible / SetEnabled.
  if (focus_ && !focus_->Reachable()) focus_->DropFocusWithin();
  return focus_ ? focus_ : this;
}

LRESULT UIObject::OnKeyDown(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefaultProc(WM_KEYDOWN, wParam, lParam);
  const UINT key = static_cast<UINT>(wParam);
  // Tab belongs to the window, whatever has the focus.
  if (key == VK_TAB && HandleNavigationKey(key, lParam)) return r;
  UIObject* target = KeyTarget();
  // A control that uses the key itself (the path box's Escape) keeps it.
  if (target->HandleKeyDown(key, static_cast<UINT>(lParam)) && target != this) return r;
  HandleNavigationKey(key, lParam);
  return r;
}

bool UIObject::HandleNavigationKey(UINT key, LPARAM lParam) {
  if (!hwnd_) return false;
  const bool repeat = (lParam & (1 << 30)) != 0;
  switch (key) {
    case VK_TAB:
      ShowFocusMark(true);
      MoveFocus(GetKeyState(VK_SHIFT) < 0);
      return true;
    case VK_SPACE: {
      UIObject* focus = KeyTarget();
      if (repeat || focus == this) return false;
      ShowFocusMark(true);
      return focus->HandleActivate();
    }
    case VK_RETURN: {
      if (repeat) return false;
      // A focused push button is what Enter presses; otherwise the window's primary button.
      UIObject* focus = KeyTarget();
      UIObject* button = (focus != this && focus->kind_ == kUIButton) ? focus : primary_;
      return button && button->HandleActivate();
    }
    case VK_ESCAPE:
      if (repeat) return false;
      return cancel_ && cancel_->HandleActivate();
    default:
      return false;
  }
}

bool UIObject::HandleActivate() { return false; }

std::vector<UIObject*> UIObject::AccessibleChildren() {
  std::vector<UIObject*> list;
  UIObject* host = FindHost();
  if (!host) return list;
  std::vector<UIObject*> stack = {host};
  while (!stack.empty()) {
    UIObject* o = stack.back();
    stack.pop_back();
    if (o != host && o->kind_ != kUIPane) list.push_back(o);
    // A text box is one control to the reader: its scroll bar is part of it.
    if (o->kind_ == kUIEditBox) continue;
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
  return list;
}

long UIObject::AccessibleChildId() {
  const std::vector<UIObject*> list = AccessibleChildren();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == this) return static_cast<long>(i + 1);
  return 0;
}

void UIObject::NotifyAccessibleEvent(DWORD event) {
  UIObject* host = FindHost();
  if (!host || !host->hwnd_) return;
  const long child = host == this ? CHILDID_SELF : AccessibleChildId();
  if (host != this && child == 0) return;
  ::NotifyWinEvent(event, host->hwnd_, OBJID_CLIENT, child);
}

void UIObject::SetSkinName(const char* name) {
  const char* slash = name ? std::strrchr(name, '/') : nullptr;
  skin_name_ = slash ? slash + 1 : (name ? name : "");
}

void UIObject::SetTabOrder(std::vector<UIObject*> order) {
  if (UIObject* host = FindHost()) host->tab_order_ = std::move(order);
}

std::vector<UIObject*> UIObject::FocusOrder() {
  UIObject* host = FindHost();
  if (!host) return {};
  if (!host->tab_order_.empty()) return host->tab_order_;
  std::vector<UIObject*> order;
  // Depth first, in the order the children were added (the skin's order).
  std::vector<UIObject*> stack = {host};
  while (!stack.empty()) {
    UIObject* o = stack.back();
    stack.pop_back();
    if (o != host && o->tab_stop_) order.push_back(o);
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
  return order;
}

void UIObject::SetPrimaryButton(UIObject* button) {
  if (UIObject* host = FindHost()) host->primary_ = button;
}

void UIObject::SetCancelButton(UIObject* button) {
  if (UIObject* host = FindHost()) host->cancel_ = button;
}

UIObject* UIObject::GetPrimaryButton() {
  UIObject* host = FindHost();
  return host ? host->primary_ : nullptr;
}

void UIObject::SetTabNeighbour(HWND window) {
  if (UIObject* host = FindHost()) host->tab_neighbour_ = window;
}

RECT UIObject::FocusMarkRect(const UIObject* element) {
  UIObject* host = FindHost();
  RECT r = element ? element->rect_ : RECT{};
  if (!host || IsRectEmpty(&r)) return RECT{};
  InflateRect(&r, host->focus_mark_outset_ + 1, host->focus_mark_outset_ + 1);
  return r;
}

void UIObject::SetFocusElement(UIObject* element) {
  UIObject* host = FindHost();
  if (!host || host->focus_ == element) return;
  UIObject* old = host->focus_;
  const RECT old_mark = FocusMarkRect(old);
  const RECT new_mark = FocusMarkRect(element);
  host->focus_ = element;
  if (old) old->HandleKillFocus(element);
  // The window takes the keys first: an element with its own native editor moves them on.
  if (element && host->hwnd_ && ::GetFocus() != host->hwnd_ && ::IsWindowVisible(host->hwnd_))
    ::SetFocus(host->hwnd_);
  if (element) element->HandleSetFocus(old);
  if (host->focus_mark_shown_) {
    if (!IsRectEmpty(&old_mark)) host->Invalidate(&old_mark, false);
    if (!IsRectEmpty(&new_mark)) host->Invalidate(&new_mark, false);
  }
  if (element) element->NotifyAccessibleEvent(EVENT_OBJECT_FOCUS);
}

bool UIObject::MoveFocus(bool backward) {
  UIObject* host = FindHost();
  if (!host) return false;
  std::vector<UIObject*> order = FocusOrder();
  std::vector<bool> usable;
  int current = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    usable.push_back(order[i]->Reachable());
    if (order[i] == host->focus_) current = static_cast<int>(i);
  }
  bool wrapped = false;
  const int next = gc::NextFocusIndex(usable, current, backward, &wrapped);
  HWND neighbour = host->tab_neighbour_;
  if ((wrapped || next < 0) && neighbour && ::IsWindow(neighbour) && ::IsWindowVisible(neighbour)) {
    host->SetFocusElement(nullptr);
    ::SendMessageW(neighbour, gc::kTakeFocusMessage, backward ? 1 : 0, 0);
    return true;
  }
  if (next < 0) return false;
  host->SetFocusElement(order[next]);
  return true;
}

void UIObject::ShowFocusMark(bool show) {
  UIObject* host = FindHost();
  if (!host || host->focus_mark_shown_ == show) return;
  host->focus_mark_shown_ = show;
  const RECT mark = FocusMarkRect(host->focus_);
  if (!IsRectEmpty(&mark)) host->Invalidate(&mark, false);
}

bool UIObject::IsFocusMarkShown() {
  UIObject* host = FindHost();
  return host && host->focus_mark_shown_;
}

void UIObject::SetFocusMarkStyle(COLORREF color, int outset) {
  if (UIObject* host = FindHost()) {
    host->focus_mark_color_ = color;
    host->focus_mark_outset_ = outset;
  }
}

void UIObject::PaintFocusMark(HDC dc, const RECT& clip) {
  if (!focus_mark_shown_ || !focus_ || !focus_->Reachable()) return;
  RECT mark = focus_->rect_;
  InflateRect(&mark, focus_mark_outset_, focus_mark_outset_);
  RECT bounds;
  if (!Intersect(&bounds, mark, clip) || !Intersect(&bounds, bounds, rect_)) return;
  const BYTE red = GetRValue(focus_mark_color_), green = GetGValue(focus_mark_color_),
             blue = GetBValue(focus_mark_color_);
  // A dotted outline: every other pixel along the four edges.
  auto plot = [&](int x, int y) {
    if (((x + y) & 1) || x < bounds.left || x >= bounds.right || y < bounds.top || y >= bounds.bottom) return;
    if (layered_ && mem_bits_ && dc == mem_dc_.get()) {
      // Opaque pixels written straight into the 32-bit buffer: GDI would leave alpha 0.
      if (x >= mem_made_for_.cx || y >= mem_made_for_.cy) return;
      unsigned char* px = mem_bits_ + static_cast<size_t>(mem_made_for_.cy - 1 - y) * mem_stride_ + x * 4;
      px[0] = blue;
      px[1] = green;
      px[2] = red;
      px[3] = 255;
    } else {
      SetPixelV(dc, x, y, focus_mark_color_);
    }
  };
  GdiFlush();
  for (int x = mark.left; x < mark.right; ++x) {
    plot(x, mark.top);
    plot(x, mark.bottom - 1);
  }
  for (int y = mark.top; y < mark.bottom; ++y) {
    plot(mark.left, y);
    plot(mark.right - 1, y);
  }
}

LRESULT UIObject::OnKeyUp(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefaultProc(WM_KEYUP, wParam, lParam);
  KeyTarget()->HandleKeyUp(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
  return r;
}

LRESULT UIObject::OnChar(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefaultProc(WM_CHAR, wParam, lParam);
  KeyTarget()->HandleChar(static_cast<UINT>(wParam), static_cast<UINT>(lParam));
  return r;
}

UINT_PTR UIObject::StartTimer(UINT elapse, UIObject* target) {
  UIObject* host = FindHost();
  if (!host || !IsWindow(host->hwnd_)) return 0;
  const UINT_PTR id = host->timers_.empty() ? 1 : host->timers_.rbegin()->first + 1;
  host->timers_[id] = target;
  SetTimer(host->hwnd_, id, elapse, nullptr);
  return id;
}

bool UIObject::StopTimer(UINT_PTR id) {
  UIObject* host = FindHost();
  if (!host || !host->hwnd_) return false;
  // Stopped whether or not the host is shown: a timer that outlives its
  // stop would keep calling an element that no longer expects it.
  const bool known = host->timers_.erase(id) != 0;
  KillTimer(host->hwnd_, id);
  return known;
}

LRESULT UIObject::OnTimer(WPARAM wParam, LPARAM) {
  auto it = timers_.find(wParam);
  if (it != timers_.end()) {
    if (it->second) it->second->HandleTimer(wParam);
  } else {
    KillTimer(hwnd_, wParam);
  }
  return 0;
}

LRESULT UIObject::SendToHost(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd_) return SendMessageW(hwnd_, msg, wParam, lParam);
  return parent_ ? parent_->SendToHost(msg, wParam, lParam) : 0;
}

LRESULT UIObject::PostToHost(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd_) return PostMessageW(hwnd_, msg, wParam, lParam);
  return parent_ ? parent_->PostToHost(msg, wParam, lParam) : 0;
}

void UIObject::NotifyClick(WPARAM id, LPARAM note) {
  UIObject* host = FindHost();
  HWND host_window = host ? host->hwnd_ : nullptr;
  if (parent_) parent_->OnChildNotify(this, WM_COMMAND, id, note);
  if (host_window && IsWindow(host_window) && CHWindow::FromHandle(host_window) == host)
    SendMessageW(host_window, WM_COMMAND, id, reinterpret_cast<LPARAM>(host_window));
}

LRESULT UIObject::OnChildNotify(UIObject* sender, UINT msg, WPARAM wParam, LPARAM lParam) {
  return parent_ ? parent_->OnChildNotify(sender, msg, wParam, lParam) : 0;
}

LRESULT UIObject::OnCommand(WPARAM wParam, LPARAM lParam) {
  LRESULT r = DefaultProc(WM_COMMAND, wParam, lParam);
  if (hwnd_) {
    HWND up = (GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_CHILD) ? ::GetParent(hwnd_)
                                                                : GetWindow(hwnd_, GW_OWNER);
    if (up) SendMessageW(up, WM_COMMAND, wParam, lParam);
  }
  return r;
}

LRESULT UIObject::OnNotify(WPARAM wParam, LPARAM lParam) {
  NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
  if (header && header->code == TTN_GETDISPINFOW)
    HandleTooltipText(reinterpret_cast<NMTTDISPINFOW*>(lParam));
  return DefaultProc(WM_NOTIFY, wParam, lParam);
}

void UIObject::RelayTooltipEvent(MSG* message) {
  if (tooltip_) SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(message));
  for (auto& child : children_) child->RelayTooltipEvent(message);
}

LRESULT UIObject::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (msg == WM_GETOBJECT && hwnd_) {
    const LRESULT answer = gc::AnswerGetObject(this, wParam, lParam);
    handled = answer != 0;
    return answer;
  }
  return CHWindow::OnMessage(msg, wParam, lParam, handled);
}

bool UIObject::PreTranslateMessage(MSG* message) {
  RelayTooltipEvent(message);
  return false;
}
