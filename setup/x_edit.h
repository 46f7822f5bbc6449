// The setup program's editable text boxes, built on the read-only UIEditBox.
//
// CXEdit (the install-folder box) is windowless: it draws its own text,
// selection and blinking caret and takes keys and mouse input from its host.
// It accepts only printable ASCII without the blank and "~".
//
// CXEditCtrl (the feedback boxes) shows its text itself while idle; when it
// gets the focus it lays a native "Edit" control (CXEditWnd) over itself for
// the typing and takes the text back when that control loses the focus.
// The box and its editor know each other only through links that each side
// clears when it dies, so neither calls into the other after that.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/edit_box.h"
#include "ui/window.h"

// The wParam of a CXEdit's change notification: the edit-update code in the high word.
constexpr WPARAM kXEditChanged = 0x04000000;

class CXEdit : public UIEditBox {
 public:
  CXEdit();
  ~CXEdit() override;

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  LRESULT HandleLButtonUp(UINT flags, POINT point) override;
  // Places the caret and runs a drag-selection loop until the button is released.
  LRESULT HandleLButtonDown(UINT flags, POINT point) override;
  // Selects everything.
  LRESULT HandleLButtonDblClk(UINT flags, POINT point) override;
  LRESULT HandleMouseMove(UINT flags, POINT point) override;
  void HandleTimer(UINT_PTR id) override;
  LRESULT HandleKeyDown(UINT key, UINT flags) override;
  LRESULT HandleChar(UINT code, UINT flags) override;
  LRESULT HandleKillFocus(UIObject* newFocus) override;
  LRESULT HandleSetFocus(UIObject* oldFocus) override;
  bool HandleSetCursor() override;
  std::wstring GetText() override;

  // Stores `text` (null: empty); a different text moves the caret to its end.
  // Then the change notification.
  void SetText(const wchar_t* text);

  // The character index under a point in host client coordinates.
  int IndexFromPoint(POINT point);

  int GetCaret() const { return caret_; }
  bool IsCaretShown() const { return caret_shown_; }
  int GetSelectionStart() const { return sel_start_; }
  int GetSelectionEnd() const { return sel_end_; }
  bool HasSelection() const { return sel_start_ != sel_end_; }

 private:
  // The box minus the text margins, the top moved up by the scroll offset.
  RECT TextRect() const;
  // Prefix widths of the current text, measured on `dc` (or the host's buffer).
  const std::vector<int>& Widths(HDC dc = nullptr);
  // Removes the selected characters; caret and selection collapse to its start.
  void DeleteSelection();
  // Tells the parent the text changed, then repaints.
  void NotifyChange();

  int caret_ = 0;
  bool caret_shown_ = false;
  int sel_start_ = 0;
  int sel_end_ = 0;
  UINT_PTR blink_timer_ = static_cast<UINT_PTR>(-1);
  uint32_t highlight_ = 0xFF3399FF;  // ARGB of the selection background
  // Prefix widths of widths_text_ laid out in widths_rect_.
  std::vector<int> widths_;
  std::wstring widths_text_;
  RECT widths_rect_ = {};
  bool widths_valid_ = false;
  // Cleared on destruction so a drag loop can tell the box died under it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class CXEditCtrl;

// The native edit control a CXEditCtrl lays over itself. It lives as long as
// its window and deletes itself with the window's last message.
class CXEditWnd : public CHWindow {
 public:
  explicit CXEditWnd(CXEditCtrl* owner);
  ~CXEditWnd() override;

  // Stores the typed text in the owner and closes the native edit.
  LRESULT OnKillFocus(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNcDestroy(WPARAM wParam, LPARAM lParam) override;
  // Clears the owner's link to this editor.
  void OnDetached() override;
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  // Tab, Esc and (single-line) Enter are the host window's keys.
  LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnChar(WPARAM wParam, LPARAM lParam) override;

  void SetActive(bool active) { active_ = active; }
  bool IsActive() const { return active_; }
  // The owner died: never touch it again.
  void Orphan() { owner_ = nullptr; }

 private:
  bool IsWindowKey(WPARAM key) const;

  CXEditCtrl* owner_;
  bool active_ = false;
};

class CXEditCtrl : public UIEditBox {
 public:
  CXEditCtrl();
  ~CXEditCtrl() override;

  void Paint(HDC dc, const RECT& rect, const RECT& clip) override;
  LRESULT HandleLButtonDown(UINT flags, POINT point) override;
  LRESULT HandleKillFocus(UIObject* newFocus) override;
  LRESULT HandleSetFocus(UIObject* oldFocus) override;
  bool HandleSetCursor() override;
  // The stored text; typed text is stored when the editor closes or on SyncText.
  std::wstring GetText() override;
  // Stores the open editor's text.
  void SyncText() override;

  // SyncText, then the stored text.
  std::wstring GetSyncedText();
  // Stores `text` (null: empty) and puts it into an open editor.
  void SetText(const wchar_t* text);

  void SetMaxLength(int length) { max_length_ = length; }
  void SetReadOnly(bool readOnly) { read_only_ = readOnly; }
  void SetPassword(bool password, wchar_t character = L'*') {
    password_ = password;
    password_char_ = character;
  }
  // Style bits added to the native edit's window style.
  void SetExtraStyle(DWORD bits) { extra_style_ = bits; }
  // Font of the native edit (not owned).
  void SetFont(HFONT font) { font_ = font; }

  // The open editor's window, or null.
  HWND GetEditorWindow() const;
  bool IsFocused() const { return focused_; }

 private:
  friend class CXEditWnd;
  // Creates the native edit over the box and gives it the focus.
  bool OpenEditor();
  // Called by the editor when its window is gone.
  void EditorGone(CXEditWnd* editor);

  CXEditWnd* editor_ = nullptr;
  int max_length_ = 255;
  bool read_only_ = false;
  bool password_ = false;
  wchar_t password_char_ = L'*';
  DWORD extra_style_ = 0;
  HFONT font_;
  bool focused_ = false;
};
