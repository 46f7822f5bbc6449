// UIObject is the base of every skinned element.
//
// A host element owns a native top-level window (UIFrameWindow) and paints
// itself and all its descendants into one back buffer; a windowless element
// (every control) lives in its parent's list of children, occupies a
// rectangle of the host's client area and is painted and fed mouse, keyboard
// and timer events by its host. Children are owned; the first child is
// painted first (bottom), the last on top.
//
// Placement ("size" [x, y, w, h]): x and y are offsets from the parent's left
// and top edges, or from its right and bottom edges when negative; an element
// whose w or h is not positive is never laid out.
//
// Layered hosts are repainted synchronously through the private message
// kLayeredPaintMessage (wParam: const RECT* or null). Invalidations of a hidden
// host are dropped; a layered host repaints in full each time it is shown.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/memory_dc.h"
#include "ui/window.h"

class IResource;
class JValue;

// Control kinds of CreateSkinControl.
enum : int {
  kUIPane = 1,
  kUIButton = 2,
  kUIToolBar = 3,
  kUITabCtrl = 4,
  kUIFrameWindow = 5,
  kUIListView = 6,
  kUIScrollBar = 7,
  kUIHeader = 8,
  kUILabel = 9,
  kUICheckBox = 10,
  kUICheckBoxEx = 11,
  kUIRadioBox = 12,
  kUIProgress = 13,
  kUIDropButton = 14,
  kUIEditBox = 15,
};

namespace gc {
constexpr UINT kLayeredPaintMessage = 0x6400;
// Sent to a host whose neighbour window handed the keyboard on (wParam: 1 when that was
// Shift+Tab): it takes the focus and puts it on its first (or last) control.
constexpr UINT kTakeFocusMessage = 0x6401;
}

class UIObject : public CHWindow {
 public:
  UIObject();
  ~UIObject() override;

  // CHWindow handlers replaced by the element base.
  LRESULT OnPaint(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnEraseBkgnd(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseMove(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnSetCursor(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnWindowPosChanged(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonDblClk(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnRButtonUp(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnRButtonDown(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnKeyUp(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnKeyDown(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnNotify(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnTimer(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnChar(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseWheel(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnMouseLeave(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnShowWindow(WPARAM wParam, LPARAM lParam) override;
  bool PreTranslateMessage(MSG* message) override;
  // WM_GETOBJECT: the controls as accessible children of the window.
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT DefaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

  // Operations added by the element base, in the order of their slots.
  // A host's back buffer context at the current size; otherwise the parent's.
  virtual HDC GetMemDC();
  // Computes the rectangle from the placement and re-lays out the children.
  virtual void Relayout();
  // Its own window, or the nearest ancestor's.
  virtual HWND GetHostWindow();
  // Draws the element itself into `dc`; `rect` is its rectangle, `clip` the area being painted.
  virtual void Paint(HDC dc, const RECT& rect, const RECT& clip);
  // Requests a repaint of `rect` (its own rectangle when null).
  virtual void Invalidate(const RECT* rect = nullptr, bool erase = false);
  // Reads the element's keys below Find(path, base).
  virtual bool LoadSkin(IResource* resource, const char* path, const JValue* base);
  virtual LRESULT HandleLButtonUp(UINT flags, POINT point);
  virtual LRESULT HandleLButtonDown(UINT flags, POINT point);
  virtual LRESULT HandleLButtonDblClk(UINT flags, POINT point);
  virtual LRESULT HandleRButtonUp(UINT flags, POINT point);
  virtual LRESULT HandleRButtonDown(UINT flags, POINT point);
  virtual LRESULT HandleMouseMove(UINT flags, POINT point);
  virtual LRESULT HandleMouseEnter(UINT flags, POINT point);
  virtual LRESULT HandleMouseLeave(UINT flags, POINT point);
  // `delta` is the wheel's high word as an unsigned number (bit 15: toward the user).
  virtual LRESULT HandleMouseWheel(UINT keys, UINT delta, POINT point);
  virtual bool HandleShow(bool visible);
  virtual void HandleTooltipText(NMTTDISPINFOW* info);
  virtual void HandleTimer(UINT_PTR id);
  virtual LRESULT HandleKeyDown(UINT key, UINT flags);
  virtual LRESULT HandleKeyUp(UINT key, UINT flags);
  virtual LRESULT HandleChar(UINT code, UINT flags);
  virtual LRESULT HandleKillFocus(UIObject* newFocus);
  virtual LRESULT HandleSetFocus(UIObject* oldFocus);
  // True when the deepest hovered element set its cursor.
  virtual bool HandleSetCursor();
  // Sends to its own window or passes to the parent; 0 without either.
  virtual LRESULT SendToHost(UINT msg, WPARAM wParam, LPARAM lParam);
  virtual LRESULT PostToHost(UINT msg, WPARAM wParam, LPARAM lParam);
  // Passed up unchanged to the parent; 0 without a parent.
  virtual LRESULT OnChildNotify(UIObject* sender, UINT msg, WPARAM wParam, LPARAM lParam);
  // On a host, after its client rectangle changed and its children were re-laid out.
  virtual void OnSizeChanged();
  // Relays `message` to its own tooltip window and to every child.
  virtual void RelayTooltipEvent(MSG* message);
  // The keyboard's press (Space on a focused control, Enter on the primary button): acts
  // as a click would. False when the element has no such action or cannot take it now.
  virtual bool HandleActivate();

  // ---- keyboard focus (kept on the host; callable on any element of it) ----
  // Whether Tab stops at the element (buttons, check boxes, text boxes).
  void SetTabStop(bool stop) { tab_stop_ = stop; }
  bool IsTabStop() const { return tab_stop_; }
  // An explicit Tab order; empty: the tab stops in tree order.
  void SetTabOrder(std::vector<UIObject*> order);
  std::vector<UIObject*> FocusOrder();
  // What Enter activates (it may live in another window) and what Esc activates.
  void SetPrimaryButton(UIObject* button);
  void SetCancelButton(UIObject* button);
  UIObject* GetPrimaryButton();
  // The window Tab moves on to after the last control (and Shift+Tab before the first).
  void SetTabNeighbour(HWND window);
  // Moves the host's focus element (null clears it), with the kill/set-focus calls, the
  // repaint of the focus mark and the focus event.
  void SetFocusElement(UIObject* element);
  // Tab / Shift+Tab. False when nothing can take the focus.
  bool MoveFocus(bool backward);
  // The mark is drawn once the keyboard has been used in the window.
  void ShowFocusMark(bool show);
  bool IsFocusMarkShown();
  // Colour (red in the low byte) and distance outside the element of the dotted mark.
  void SetFocusMarkStyle(COLORREF color, int outset);
  // The area the mark of `element` covers.
  RECT FocusMarkRect(const UIObject* element);

  // ---- what a screen reader sees ----
  // The host's controls, depth first: every descendant except panes and the parts
  // inside a text box. Their 1-based positions are the accessible child ids.
  std::vector<UIObject*> AccessibleChildren();
  // This element's child id in its host, 0 when it has none.
  long AccessibleChildId();
  // Tells accessibility clients about a change of this element (focus, state, value).
  void NotifyAccessibleEvent(DWORD event);
  // The last part of the skin path the element was made from ("Close"): the name of a
  // control without a text.
  void SetSkinName(const char* name);
  const std::string& GetSkinName() const { return skin_name_; }
  // The name read out for a control whose text is part of its picture.
  void SetAccessibleName(const wchar_t* name) { accessible_name_ = name ? name : L""; }
  const std::wstring& GetAccessibleName() const { return accessible_name_; }

  // Adopts `child` (on top of the earlier ones) and lays it out; returns it.
  UIObject* AddChild(std::unique_ptr<UIObject> child);
  template <typename T>
  T* AddChild(std::unique_ptr<T> child) {
    return static_cast<T*>(AddChild(std::unique_ptr<UIObject>(std::move(child))));
  }
  // Hiding or disabling an element takes the focus from it and from its
  // descendants (HandleKillFocus(null), the host's focus element cleared).
  void SetVisible(bool visible);
  void SetEnabled(bool enabled);
  // Negative width/height keep the current ones.
  void SetPlacement(int x, int y, int width, int height);
  bool GetPlacement(RECT* out) const;  // left, top = x, y; right, bottom = width, height
  // Whether this element and every ancestor up to the host are enabled and visible.
  bool IsReachable() const { return Reachable(); }
  // The topmost visible child containing `point`, or null.
  UIObject* ChildFromPoint(POINT point) const;
  // Top-level windows only; returns the layered flag.
  bool EnableLayered();
  // Sets the constant alpha of a layered window's content; every later repaint
  // keeps it. False (the value still kept) when not layered or while resizing.
  bool SetWindowAlpha(BYTE alpha);
  BYTE GetWindowAlpha() const { return window_alpha_; }
  // Timer on the host window; ids from 1, then largest + 1. 0 when no host window.
  UINT_PTR StartTimer(UINT elapse, UIObject* target);
  bool StopTimer(UINT_PTR id);

  int GetId() const { return id_; }
  void SetId(int id) { id_ = id; }
  int GetKind() const { return kind_; }
  bool IsEnabled() const { return enabled_; }
  bool IsVisible() const { return visible_; }
  bool IsHovered() const { return hovered_; }
  bool IsLayered() const { return layered_; }
  bool IgnoresDragging() const { return ignore_for_dragging_; }
  const RECT& GetRect() const { return rect_; }
  UIObject* GetParent() const { return parent_; }
  UIObject* GetHoverChild() const { return hover_child_; }
  UIObject* GetFocusElement() const { return focus_; }
  const std::vector<std::unique_ptr<UIObject>>& Children() const { return children_; }
  // Cursor shown while the mouse is over the element.
  void SetElementCursor(HCURSOR cursor) { cursor_ = cursor; }
  bool HasElementCursor() const { return cursor_ != nullptr; }
  // The back buffer's pixels (bottom-up; 32-bit BGRA when layered), null before
  // the first paint.
  const unsigned char* BackBufferBits() const { return mem_bits_; }
  int BackBufferStride() const { return mem_stride_; }
  // The framework's default fonts (icon-title font, weight 400 and 700).
  static HFONT DefaultFont();
  static HFONT DefaultBoldFont();

 protected:
  // Paints the visible children of this element into `dc` within `clip`.
  void PaintChildren(HDC dc, const RECT& clip);
  // The element itself or its nearest ancestor that owns a window.
  UIObject* FindHost();
  void UpdateTooltipRect(bool recurse);
  // A click: the parent's OnChildNotify(this, WM_COMMAND, id, `note`) first, then
  // WM_COMMAND (id, host window) sent to the host window. The host is only
  // reached while it is still the same live window: the parent's handling may
  // have closed it and deleted this element.
  void NotifyClick(WPARAM id, LPARAM note);
  void NotifyClick(WPARAM id) { NotifyClick(id, reinterpret_cast<LPARAM>(this)); }
  // Reads "size" (and "id" when `readId`) below `node`, the keys every control has.
  void LoadIdAndSize(IResource* resource, const JValue* node, bool readId);
  // Clears the host's focus element when it is this element or lies below it.
  void DropFocusWithin();
  // True when this element and every ancestor up to the host are enabled and visible.
  bool Reachable() const;
  // The focus element if it can still take keys (else the focus is dropped), or the host.
  UIObject* KeyTarget();
  // A host whose rectangle was never set takes its window's client rectangle.
  void SyncHostRect();
  // Tab, Space, Enter and Esc on a host; true when the key was used.
  bool HandleNavigationKey(UINT key, LPARAM lParam);
  // Draws the focus mark of the focus element into the back buffer within `clip`.
  void PaintFocusMark(HDC dc, const RECT& clip);

  int id_ = 0;
  int kind_ = 0;
  bool enabled_ = true;
  bool visible_ = true;
  bool hovered_ = false;
  bool ignore_for_dragging_ = false;
  bool has_tooltip_ = false;
  RECT rect_ = {};
  int place_x_ = 0;
  int place_y_ = 0;
  int place_width_ = 0;
  int place_height_ = 0;
  HCURSOR cursor_ = nullptr;
  UIObject* parent_ = nullptr;
  UIObject* hover_child_ = nullptr;
  UIObject* focus_ = nullptr;
  std::vector<std::unique_ptr<UIObject>> children_;
  std::map<UINT_PTR, UIObject*> timers_;
  bool tracking_ = false;
  HWND tooltip_ = nullptr;
  bool layered_ = false;
  bool resizing_ = false;
  BYTE window_alpha_ = 255;
  bool tab_stop_ = false;
  std::string skin_name_;
  std::wstring accessible_name_;
  // Host only: keyboard focus.
  std::vector<UIObject*> tab_order_;
  UIObject* primary_ = nullptr;
  UIObject* cancel_ = nullptr;
  HWND tab_neighbour_ = nullptr;
  bool focus_mark_shown_ = false;
  COLORREF focus_mark_color_ = RGB(0x1E, 0x90, 0xFF);
  int focus_mark_outset_ = 2;

 private:
  LRESULT UpdateHover(UINT flags, POINT point);
  UIObject* DeepestHovered();
  void EnsureBackBuffer();
  LRESULT PaintLayered(const RECT* area);
  void ReleaseBackBuffer();

  // The back buffer: the bitmap outlives the context it is selected into.
  gc::ScopedGdiObject mem_bitmap_;
  gc::MemoryDc mem_dc_;
  unsigned char* mem_bits_ = nullptr;
  int mem_stride_ = 0;
  size_t mem_size_ = 0;
  SIZE mem_made_for_ = {};
  bool mem_layered_ = false;
};

// Constructs the control of `kind`, skins it from `resource` (when given) and
// adds it to `parent`, which owns it. Null for unknown kinds, kind 5 or no parent.
UIObject* CreateSkinControl(int kind, IResource* resource, UIObject* parent, const char* path,
                            const JValue* base);
