#include "ui/tool_bar.h"

#include "ui/app.h"
#include "ui/bitmap.h"
#include "ui/draw.h"
#include "ui/resource.h"
#include "ui/tooltip.h"

namespace {
constexpr int kSeparatorWidth = 8;
constexpr int kGap = 2;
}  // namespace

UIToolBar::UIToolBar() { kind_ = kUIToolBar; }

UIToolBar::~UIToolBar() {
  tooltip_ = nullptr;  // owned by tooltip_window_, destroyed with it
}

bool UIToolBar::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  if (!resource) return false;
  const JValue* node = resource->Find(path, base);
  if (!node) return true;
  LoadIdAndSize(resource, node, true);
  background_ = resource->GetStyle("bkgnd", node);
  separator_ = resource->GetStyle("seperator", node);
  return true;
}

void UIToolBar::EnsureTooltip() {
  if (tooltip_window_ || !GetHostWindow()) return;
  EnsureCommonControls();
  auto window = std::make_unique<CHTooltip>();
  if (!window->Create(GetHostWindow(), nullptr, WS_POPUP | TTS_ALWAYSTIP, WS_EX_TOPMOST, 0, 0, 0,
                      0, nullptr, TOOLTIPS_CLASSW))
    return;
  tooltip_window_ = std::move(window);
  tooltip_ = tooltip_window_->GetHwnd();
  // Buttons added before the toolbar had a host window get their tools now.
  for (size_t i = 0; i < buttons_.size(); ++i) AddTool(i);
}

void UIToolBar::AddTool(size_t index) {
  const Button& b = buttons_[index];
  if (!tooltip_ || b.separator) return;
  TOOLINFOW info = {};
  info.cbSize = sizeof(info);
  info.hwnd = GetHostWindow();
  info.uId = index + 1;
  info.rect = b.rect;
  // The tooltip keeps its own copy: its text requests go to the host window,
  // which does not know the toolbar's buttons.
  info.lpszText = const_cast<wchar_t*>(b.text.c_str());
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void UIToolBar::Relayout() {
  UIObject::Relayout();
  EnsureTooltip();
  const int strip_size = strip_ ? strip_->Height() / 3 : 0;
  int x = rect_.left;
  for (Button& b : buttons_) {
    const int w = b.separator ? kSeparatorWidth : strip_size;
    const int h = b.separator ? rect_.bottom - rect_.top : strip_size;
    const int top = rect_.top + ((rect_.bottom - rect_.top) - h) / 2;
    b.rect = RECT{x, top, x + w, top + h};
    x += w + kGap;
  }
  if (tooltip_) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
      if (buttons_[i].separator) continue;
      TOOLINFOW info = {};
      info.cbSize = sizeof(info);
      info.hwnd = GetHostWindow();
      info.uId = i + 1;
      info.rect = buttons_[i].rect;
      SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&info));
    }
  }
}

void UIToolBar::Paint(HDC dc, const RECT& rect, const RECT&) {
  DrawStyle(rect, background_, dc);
  const int size = strip_ ? strip_->Height() / 3 : 0;
  for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
    const Button& b = buttons_[i];
    if (b.separator) {
      DrawStyle(b.rect, separator_, dc);
      continue;
    }
    if (!strip_ || size <= 0) continue;
    const int row = (i == hot_ && b.enabled) ? (hot_pressed_ ? 2 : 1) : 0;
    strip_->Draw(dc, b.rect.left, b.rect.top, size, size, b.image * size, row * size, size, size);
  }
}

int UIToolBar::HitButton(POINT point) const {
  for (int i = 0; i < static_cast<int>(buttons_.size()); ++i)
    if (!buttons_[i].separator && PtInRect(&buttons_[i].rect, point)) return i;
  return -1;
}

LRESULT UIToolBar::HandleMouseMove(UINT, POINT point) {
  const int hit = HitButton(point);
  // Kept as the element's cursor too, so the host's WM_SETCURSOR does not
  // put the arrow back between moves.
  SetElementCursor(LoadCursorW(nullptr, (hit >= 0 && buttons_[hit].enabled)
                                            ? MAKEINTRESOURCEW(32649)    // hand
                                            : MAKEINTRESOURCEW(32512)));  // arrow
  ::SetCursor(cursor_);
  if (hit != hot_) {
    hot_ = hit;
    hot_pressed_ = false;
    Invalidate();
  }
  return 0;
}

LRESULT UIToolBar::HandleMouseLeave(UINT, POINT) {
  if (hot_ != -1) {
    hot_ = -1;
    hot_pressed_ = false;
    Invalidate();
  }
  return 0;
}

LRESULT UIToolBar::HandleLButtonDown(UINT, POINT point) {
  const int hit = HitButton(point);
  if (hit >= 0 && buttons_[hit].enabled) {
    hot_ = hit;
    hot_pressed_ = true;
    Invalidate();
  }
  return 0;
}

LRESULT UIToolBar::HandleLButtonDblClk(UINT flags, POINT point) {
  return HandleLButtonDown(flags, point);
}

LRESULT UIToolBar::HandleLButtonUp(UINT, POINT point) {
  const int hit = HitButton(point);
  hot_pressed_ = false;
  hot_ = hit;
  Invalidate();
  if (hit < 0 || !buttons_[hit].enabled) return 0;
  const WPARAM id = static_cast<WPARAM>(buttons_[hit].id);
  // The parent learns the host window rather than the sender: the id names a button of the bar.
  NotifyClick(id, reinterpret_cast<LPARAM>(GetHostWindow()));
  return 0;
}

void UIToolBar::RelayTooltipEvent(MSG* message) {
  if (tooltip_) SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(message));
  for (auto& child : children_) child->RelayTooltipEvent(message);
}

int UIToolBar::AddButton(int id, int image, const wchar_t* text, bool separator) {
  Button b;
  b.id = id;
  b.image = image;
  b.text = text ? text : L"";
  b.separator = separator;
  buttons_.push_back(std::move(b));
  if (tooltip_window_) AddTool(buttons_.size() - 1);
  else EnsureTooltip();
  Relayout();
  Invalidate();
  return static_cast<int>(buttons_.size()) - 1;
}

void UIToolBar::EnableButton(int index, bool enabled) {
  if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
  buttons_[index].enabled = enabled;
  Invalidate();
}
