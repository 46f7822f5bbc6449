#include "setup/x_edit.h"

#include <windowsx.h>

#include <algorithm>

#include "ui/draw.h"
#include "ui/text_metrics.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr uint32_t kCaretArgb = 0xFE000000;  // black, alpha 254 like the text
constexpr UINT kBlinkMs = 500;
// DrawStyleText pads the first glyph by this much; caret and selection follow it.
constexpr int kTextPad = 2;
// Vertical layout of caret and highlight inside the text rectangle.
constexpr int kCaretBox = 16;
constexpr int kCaretHeight = 14;
constexpr int kHighlightBox = 18;
constexpr int kHighlightHeight = 17;

constexpr UINT_PTR kNoTimer = static_cast<UINT_PTR>(-1);

std::wstring WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, &text[0], length + 1)));
  return text;
}

}  // namespace

// ---- CXEdit ----------------------------------------------------------------

CXEdit::CXEdit() { tab_stop_ = true; }

CXEdit::~CXEdit() {
  *alive_ = false;
  if (blink_timer_ != kNoTimer) StopTimer(blink_timer_);
}

RECT CXEdit::TextRect() const {
  return RECT{rect_.left + margins_.left, rect_.top + margins_.top - scroll_offset_,
              rect_.right - margins_.right, rect_.bottom - margins_.bottom};
}

const std::vector<int>& CXEdit::Widths(HDC dc) {
  const RECT text_rect = TextRect();
  if (!widths_valid_ || widths_text_ != text_ || !EqualRect(&widths_rect_, &text_rect)) {
    if (!dc) dc = GetMemDC();
    widths_ = gc::MeasurePrefixWidths(dc, text_rect, text_.c_str(), normal_text_);
    widths_text_ = text_;
    widths_rect_ = text_rect;
    // Without a context nothing was measured: measure again once there is one.
    widths_valid_ = dc != nullptr;
  }
  return widths_;
}

void CXEdit::Paint(HDC dc, const RECT& rect, const RECT&) {
  DrawStyle(rect, background_, dc);
  const RECT text_rect = TextRect();
  const RECT view = {rect_.left + margins_.left, rect_.top + margins_.top,
                     rect_.right - margins_.right, rect_.bottom - margins_.bottom};
  const int height = text_rect.bottom - text_rect.top;
  const std::vector<int>& widths = Widths(dc);
  const int length = static_cast<int>(text_.size());
  if (!HasSelection()) {
    gc::DrawStyleTextInColor(text_rect, text_.c_str(), &view, dc, normal_text_, kBlack);
    if (caret_shown_) {
      const int x = text_rect.left + widths[std::clamp(caret_, 0, length)] + kTextPad;
      const int y = text_rect.top + (height - kCaretBox) / 2;
      gc::FillArgbRect(dc, RECT{x, y, x + 1, y + kCaretHeight}, kCaretArgb);
    }
    return;
  }
  const int start = std::clamp(sel_start_, 0, length);
  const int end = std::clamp(sel_end_, start, length);
  const std::wstring before = text_.substr(0, start);
  const std::wstring selected = text_.substr(start, end - start);
  const std::wstring after = text_.substr(end);
  gc::DrawStyleTextInColor(text_rect, before.c_str(), &view, dc, normal_text_, kBlack);
  const int x = text_rect.left + widths[start];
  const int y = text_rect.top + (height - kHighlightBox) / 2;
  gc::FillArgbRect(dc,
                   RECT{x + kTextPad, y, x + kTextPad + widths[end] - widths[start],
                        y + kHighlightHeight},
                   highlight_);
  gc::DrawStyleTextInColor(RECT{x, text_rect.top, text_rect.right, text_rect.bottom},
                           selected.c_str(), &view, dc, normal_text_, kWhite);
  gc::DrawStyleTextInColor(
      RECT{text_rect.left + widths[end], text_rect.top, text_rect.right, text_rect.bottom},
      after.c_str(), &view, dc, normal_text_, kBlack);
}

int CXEdit::IndexFromPoint(POINT point) {
  const RECT text_rect = TextRect();
  const std::vector<int>& widths = Widths();
  const int length = static_cast<int>(text_.size());
  const int left = text_rect.left;
  if (point.x >= left + widths[length]) return length;
  if (point.y < rect_.top || point.y >= rect_.bottom || point.x < left) return 0;
  for (int n = 1; n <= length; ++n) {
    const int right = left + widths[n];
    if (right > point.x) {
      const int previous = left + widths[n - 1];
      return (right - point.x < point.x - previous) ? n : n - 1;
    }
  }
  return length;
}

LRESULT CXEdit::HandleLButtonUp(UINT, POINT) { return 1; }

LRESULT CXEdit::HandleMouseMove(UINT, POINT) { return 1; }

LRESULT CXEdit::HandleLButtonDown(UINT, POINT point) {
  const int anchor = IndexFromPoint(point);
  caret_ = sel_start_ = sel_end_ = anchor;
  if (HWND host = GetHostWindow()) {
    SetCapture(host);
    const std::shared_ptr<bool> alive = alive_;
    int last = anchor;
    MSG msg;
    while (GetCapture() == host) {
      const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
      if (got <= 0) {
        if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
        break;
      }
      if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) break;
      if (msg.message == WM_MOUSEMOVE && msg.hwnd == host) {
        // Signed: with the capture the mouse may be left of or above the window.
        const int index = IndexFromPoint(POINT{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)});
        if (index != last) {
          last = index;
          sel_start_ = std::min(anchor, index);
          sel_end_ = std::max(anchor, index);
          Invalidate();
        }
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      if (!*alive) {
        if (GetCapture() == host) ReleaseCapture();
        return 1;
      }
      if (msg.message == WM_LBUTTONUP) break;
    }
    if (GetCapture() == host) ReleaseCapture();
  }
  caret_shown_ = true;
  Invalidate();
  return 1;
}

LRESULT CXEdit::HandleLButtonDblClk(UINT, POINT) {
  sel_start_ = 0;
  sel_end_ = caret_ = static_cast<int>(text_.size());
  caret_shown_ = true;
  Invalidate();
  return 1;
}

void CXEdit::DeleteSelection() {
  const int length = static_cast<int>(text_.size());
  const int start = std::clamp(sel_start_, 0, length);
  const int end = std::clamp(sel_end_, start, length);
  text_.erase(start, end - start);
  caret_ = sel_start_ = sel_end_ = start;
}

void CXEdit::NotifyChange() {
  if (parent_) parent_->OnChildNotify(this, WM_COMMAND, kXEditChanged, 0);
  Invalidate();
}

LRESULT CXEdit::HandleKeyDown(UINT key, UINT) {
  const int length = static_cast<int>(text_.size());
  caret_ = std::clamp(caret_, 0, length);
  switch (key) {
    case VK_ESCAPE:
      caret_shown_ = false;
      return 1;
    case VK_BACK:
      if (caret_ > 0) {
        if (HasSelection()) {
          DeleteSelection();
        } else {
          text_.erase(caret_ - 1, 1);
          --caret_;
        }
        NotifyChange();
      }
      return 1;
    case VK_DELETE:
      if (HasSelection())
        DeleteSelection();
      else if (caret_ < length)
        text_.erase(caret_, 1);
      NotifyChange();
      return 1;
    case VK_END:
      caret_ = sel_start_ = sel_end_ = length;
      break;
    case VK_HOME:
      caret_ = sel_start_ = sel_end_ = 0;
      break;
    case VK_LEFT:
      if (HasSelection()) caret_ = sel_start_ = sel_end_ = length;
      caret_ = std::max(caret_ - 1, 0);
      break;
    case VK_RIGHT:
      if (HasSelection()) caret_ = sel_end_ = sel_start_;
      caret_ = std::min(caret_ + 1, length);
      break;
    default:
      return 0;
  }
  Invalidate();
  return 1;
}

LRESULT CXEdit::HandleChar(UINT code, UINT) {
  // Folder names typed here stay plain: no blank, no "~", nothing outside ASCII.
  if (code < 33 || code > 125) return 0;
  if (HasSelection()) DeleteSelection();
  caret_ = std::clamp(caret_, 0, static_cast<int>(text_.size()));
  text_.insert(text_.begin() + caret_, static_cast<wchar_t>(code));
  ++caret_;
  NotifyChange();
  return 1;
}

LRESULT CXEdit::HandleSetFocus(UIObject*) {
  caret_shown_ = true;
  if (blink_timer_ != kNoTimer) StopTimer(blink_timer_);
  const UINT_PTR id = StartTimer(kBlinkMs, this);
  blink_timer_ = id ? id : kNoTimer;
  Invalidate();
  return 1;
}

void CXEdit::HandleTimer(UINT_PTR id) {
  if (id != blink_timer_) {
    StopTimer(id);
    return;
  }
  caret_shown_ = !caret_shown_;
  Invalidate();
}

LRESULT CXEdit::HandleKillFocus(UIObject*) {
  caret_shown_ = false;
  if (blink_timer_ != kNoTimer) StopTimer(blink_timer_);
  blink_timer_ = kNoTimer;
  Invalidate();
  return 1;
}

bool CXEdit::HandleSetCursor() {
  SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
  return true;
}

std::wstring CXEdit::GetText() { return text_; }

void CXEdit::SetText(const wchar_t* text) {
  std::wstring next = text ? text : L"";
  if (next != text_) caret_ = sel_start_ = sel_end_ = static_cast<int>(next.size());
  text_ = std::move(next);
  NotifyChange();
}

// ---- CXEditWnd -------------------------------------------------------------

CXEditWnd::CXEditWnd(CXEditCtrl* owner) : owner_(owner) {}

CXEditWnd::~CXEditWnd() {
  if (owner_) {
    CXEditCtrl* owner = owner_;
    owner_ = nullptr;
    owner->EditorGone(this);
  }
}

LRESULT CXEditWnd::OnKillFocus(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefaultProc(WM_KILLFOCUS, wParam, lParam);
  if (active_ && owner_ && hwnd_) {
    owner_->SetText(WindowText(hwnd_).c_str());
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  }
  return result;
}

LRESULT CXEditWnd::OnNcDestroy(WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefaultProc(WM_NCDESTROY, wParam, lParam);
  Detach();  // the owner forgets this editor (OnDetached)
  // The editor owns itself from its window's creation on: with the window gone
  // nobody refers to it any more.
  delete this;
  return result;
}

void CXEditWnd::OnDetached() {
  if (!owner_) return;
  CXEditCtrl* owner = owner_;
  owner_ = nullptr;
  owner->EditorGone(this);
}

bool CXEditWnd::IsWindowKey(WPARAM key) const {
  // A single-line box has no use for Enter; none has for Tab and Esc.
  const bool multi_line = hwnd_ && (GetWindowLongPtrW(hwnd_, GWL_STYLE) & ES_MULTILINE);
  return key == VK_TAB || key == VK_ESCAPE || (key == VK_RETURN && !multi_line);
}

LRESULT CXEditWnd::OnKeyDown(WPARAM wParam, LPARAM lParam) {
  // The window's keys go to the host. Posted: the host's handling closes this editor.
  if (IsWindowKey(wParam) && hwnd_) {
    PostMessageW(::GetParent(hwnd_), WM_KEYDOWN, wParam, lParam);
    return 0;
  }
  return DefaultProc(WM_KEYDOWN, wParam, lParam);
}

LRESULT CXEditWnd::OnChar(WPARAM wParam, LPARAM lParam) {
  // Their characters are dropped: no tab character, no beep.
  if ((wParam == L'\t' && IsWindowKey(VK_TAB)) || (wParam == 27 && IsWindowKey(VK_ESCAPE)) ||
      (wParam == L'\r' && IsWindowKey(VK_RETURN)))
    return 0;
  return DefaultProc(WM_CHAR, wParam, lParam);
}

LRESULT CXEditWnd::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (msg == WM_KILLFOCUS) {
    handled = true;
    return OnKillFocus(wParam, lParam);
  }

  handled = false;
  return 0;
}

// ---- CXEditCtrl ------------------------------------------------------------

CXEditCtrl::CXEditCtrl() : font_(UIObject::DefaultFont()) { tab_stop_ = true; }

CXEditCtrl::~CXEditCtrl() {
  if (!editor_) return;
  CXEditWnd* editor = editor_;
  editor_ = nullptr;
  editor->Orphan();
  if (HWND window = editor->GetHwnd()) PostMessageW(window, WM_CLOSE, 0, 0);
}

HWND CXEditCtrl::GetEditorWindow() const { return editor_ ? editor_->GetHwnd() : nullptr; }

void CXEditCtrl::EditorGone(CXEditWnd* editor) {
  if (editor_ == editor) editor_ = nullptr;
}

bool CXEditCtrl::OpenEditor() {
  if (editor_) return true;
  HWND host = GetHostWindow();
  if (!host) return false;
  RECT r = rect_;
  InflateRect(&r, -4, -4);
  if (!scroll_enabled_ && r.bottom - r.top > 12) {
    r.top += (r.bottom - r.top - 12) / 2;
    r.bottom = r.top + 12;
  }
  DWORD style = password_ ? 0x500000A0 : 0x50000080;  // child, visible, auto-hscroll (+ password)
  if (scroll_enabled_) style |= 0x00200004;             // multi-line, vertical scroll bar
  auto editor = std::make_unique<CXEditWnd>(this);
  if (!editor->Create(host, L"", style, 0, r.left, r.top, r.right - r.left, r.bottom - r.top,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id_)), L"Edit"))
    return false;
  editor_ = editor.release();  // from here on it lives as long as its window
  HWND edit = editor_->GetHwnd();
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  SendMessageW(edit, EM_SETLIMITTEXT, static_cast<WPARAM>(max_length_), 0);
  if (password_) SendMessageW(edit, EM_SETPASSWORDCHAR, password_char_, 0);
  SetWindowTextW(edit, text_.c_str());
  SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
  SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
               MAKELPARAM(EC_USEFONTINFO, EC_USEFONTINFO));
  EnableWindow(edit, enabled_ ? TRUE : FALSE);
  if (read_only_) SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  if (extra_style_)
    SetWindowLongPtrW(edit, GWL_STYLE, GetWindowLongPtrW(edit, GWL_STYLE) | extra_style_);
  ShowWindow(edit, SW_SHOWNA);
  SetFocus(edit);
  // SetFocus may already have closed it again (focus refused): check the link.
  if (editor_) editor_->SetActive(true);
  return editor_ != nullptr;
}

LRESULT CXEditCtrl::HandleSetFocus(UIObject*) {
  if (!editor_) {
    OpenEditor();
    Invalidate();
    focused_ = true;
  }
  return 1;
}

LRESULT CXEditCtrl::HandleLButtonDown(UINT, POINT) {
  if (!enabled_) return 1;
  ReleaseCapture();
  if (focused_ && !editor_) OpenEditor();
  if (editor_ && IsWindow(editor_->GetHwnd())) {
    HWND edit = editor_->GetHwnd();
    const int length = GetWindowTextLengthW(edit);
    SendMessageW(edit, EM_SETSEL, 0, length > 0 ? length : 1);
  }
  return 1;
}

LRESULT CXEditCtrl::HandleKillFocus(UIObject*) {
  focused_ = false;
  return 1;
}

bool CXEditCtrl::HandleSetCursor() {
  SetCursor(LoadCursorW(nullptr, enabled_ ? IDC_IBEAM : IDC_ARROW));
  return true;
}

void CXEditCtrl::Paint(HDC dc, const RECT& rect, const RECT&) {
  DrawStyle(rect, background_, dc);
  if (text_.empty()) return;
  RECT moved = rect;
  OffsetRect(&moved, 2, 2);
  // A password box never shows its text, not even while idle.
  const std::wstring shown = password_ ? std::wstring(text_.size(), password_char_) : text_;
  DrawStyleText(moved, shown.c_str(), nullptr, dc, normal_text_);
}

std::wstring CXEditCtrl::GetText() { return text_; }

void CXEditCtrl::SyncText() {
  if (!editor_ || !IsWindow(editor_->GetHwnd())) return;
  SetText(WindowText(editor_->GetHwnd()).c_str());
}

std::wstring CXEditCtrl::GetSyncedText() {
  SyncText();
  return text_;
}

void CXEditCtrl::SetText(const wchar_t* text) {
  text_ = text ? text : L"";
  // Rewriting an unchanged text would put the typing caret back at the start.
  if (editor_ && IsWindow(editor_->GetHwnd()) && WindowText(editor_->GetHwnd()) != text_)
    SetWindowTextW(editor_->GetHwnd(), text_.c_str());
  Invalidate();
}
