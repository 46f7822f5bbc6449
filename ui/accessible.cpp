/*
 * Answers a client's request for a window's accessibility object and describes the window's
 * windowless controls through it. AnswerGetObject creates a HostAccessible and has oleacc turn it
 * into the message result. Clients then call the object with a child id: CHILDID_SELF means the
 * window and mostly goes to the system's standard object, while ids from 1 up are looked up in the
 * host's current AccessibleChildren list. Host and element are found afresh for each call, so the
 * object keeps no pointer to a control. Roles, states, names and actions are derived from the
 * element's kind.
 */
#include "ui/accessible.h"

#include <oleacc.h>

#include <string>
#include <vector>

#include "ui/button.h"
#include "ui/check_box.h"
#include "ui/edit_box.h"
#include "ui/label.h"
#include "ui/object.h"
#include "ui/progress.h"

namespace {

using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);

// Each pointer stays null when the library or that export is not found, so callers test them one
// by one.
struct OleAccApi {
  LresultFromObjectFn lresult_from_object = nullptr;
  CreateStdAccessibleObjectFn create_std = nullptr;
};

// Not linked: the program's import table stays the same on every Windows version.
const OleAccApi& LoadOleAcc() {
  // The initializer runs once, and a failed load is remembered as well. The module is not freed,
  // because the stored pointers lead into it.
  static const OleAccApi api = [] {
    OleAccApi a;
    HMODULE module = ::LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) module = ::LoadLibraryW(L"oleacc.dll");  // systems without the search flags
    if (!module) return a;
    a.lresult_from_object = reinterpret_cast<LresultFromObjectFn>(::GetProcAddress(module, "LresultFromObject"));
    a.create_std = reinterpret_cast<CreateStdAccessibleObjectFn>(::GetProcAddress(module, "CreateStdAccessibleObject"));
    return a;
  }();
  return api;
}

// The length is passed explicitly, so an empty text still gives a BSTR. Whoever receives the
// string frees it.
BSTR Bstr(const std::wstring& text) { return ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// TextOf casts these kinds to UIButton, so a kind may be listed here only if its class derives
// from UIButton.
bool IsButtonKind(int kind) {
  return kind == kUIButton || kind == kUIDropButton || kind == kUICheckBox || kind == kUICheckBoxEx ||
         kind == kUIRadioBox;
}

bool IsLink(UIObject* o) {
  // A button with the hand cursor is a link ("《用户协议》").
  return o->GetKind() == kUIButton && o->HasElementCursor();
}

std::wstring TextOf(UIObject* o) {
  const int kind = o->GetKind();
  if (IsButtonKind(kind)) return static_cast<UIButton*>(o)->GetText();
  if (kind == kUILabel) return static_cast<UILabel*>(o)->GetText();
  if (kind == kUIEditBox) return static_cast<UIEditBox*>(o)->GetText();
  return std::wstring();
}

// Widens each char by itself, which is right for ASCII only; UTF-8 sequences would be split into
// separate characters.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The client object of one host window. It holds the window handle, never the element:
// a client may keep it after the window is gone.
class HostAccessible : public IAccessible {
 public:
  // Takes over the caller's reference to `standard`, which may be null; the destructor releases
  // it.
  HostAccessible(HWND window, IAccessible* standard) : window_(window), standard_(standard) {}
  ~HostAccessible() {
    if (standard_) standard_->Release();
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ::InterlockedIncrement(&refs_); }
  STDMETHODIMP_(ULONG) Release() override {
    // The count is kept in a local because the object, and `refs_` with it, may be gone by the
    // return.
    const LONG left = ::InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: clients use the vtable.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    // Zero says that no type information is offered, in line with the E_NOTIMPL answers below.
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  STDMETHODIMP get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    return standard_ ? standard_->get_accParent(parent) : S_FALSE;
  }
  STDMETHODIMP get_accChildCount(long* count) override {
    if (!count) return E_POINTER;
    UIObject* host = Host();
    *count = host ? static_cast<long>(host->AccessibleChildren().size()) : 0;
    return S_OK;
  }
  STDMETHODIMP get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The controls are simple children: asked through this object with their ids.
    return Element(child) ? S_FALSE : E_INVALIDARG;
  }
  STDMETHODIMP get_accName(VARIANT child, BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (IsSelf(child)) return standard_ ? standard_->get_accName(child, name) : S_FALSE;
    UIObject* o = Element(child);
    if (!o) return E_INVALIDARG;
    // An edit box's text is its value, not its name, so the name starts out empty here and falls
    // through to the accessible name and then the skin name.
    std::wstring text = o->GetKind() == kUIEditBox ? std::wstring() : TextOf(o);
    if (text.empty()) text = o->GetAccessibleName();
    // Icon buttons and text boxes are called by their skin names.
    if (text.empty()) text = Widen(o->GetSkinName());
    if (text.empty()) return S_FALSE;
    *name = Bstr(text);
    return S_OK;
  }
  STDMETHODIMP get_accValue(VARIANT child, BSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (IsSelf(child)) return S_FALSE;
    UIObject* o = Element(child);
    if (!o) return E_INVALIDARG;
    if (o->GetKind() == kUIEditBox) {
      *value = Bstr(TextOf(o));
      return S_OK;
    }
    if (o->GetKind() == kUIProgress) {
      auto* bar = static_cast<UIProgress*>(o);
      const int range = bar->GetMaximum() - bar->GetMinimum();
      // The position is taken relative to the minimum: with limits 10 and 60 and position 35 it is
      // 25 * 100 / 50 = 50. An empty or reversed range gives 0 and avoids a division by zero.
      const int percent = range > 0 ? (bar->GetPos() - bar->GetMinimum()) * 100 / range : 0;
      *value = Bstr(std::to_wstring(percent) + L"%");
      return S_OK;
    }
    return S_FALSE;
  }
  STDMETHODIMP get_accDescription(VARIANT, BSTR* out) override { return Nothing(out); }
  STDMETHODIMP get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    ::VariantInit(role);
    if (IsSelf(child)) return standard_ ? standard_->get_accRole(child, role) : S_FALSE;
    UIObject* o = Element(child);
    if (!o) return E_INVALIDARG;
    role->vt = VT_I4;
    role->lVal = RoleOf(o);
    return S_OK;
  }
  STDMETHODIMP get_accState(VARIANT child, VARIANT* state) override {
    if (!state) return E_POINTER;
    ::VariantInit(state);
    if (IsSelf(child)) return standard_ ? standard_->get_accState(child, state) : S_FALSE;
    UIObject* o = Element(child);
    if (!o) return E_INVALIDARG;
    state->vt = VT_I4;
    state->lVal = StateOf(o);
    return S_OK;
  }
  STDMETHODIMP get_accHelp(VARIANT, BSTR* out) override { return Nothing(out); }
  STDMETHODIMP get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return S_FALSE;
  }
  STDMETHODIMP get_accKeyboardShortcut(VARIANT, BSTR* out) override { return Nothing(out); }
  STDMETHODIMP get_accFocus(VARIANT* focus) override {
    if (!focus) return E_POINTER;
    ::VariantInit(focus);
    UIObject* host = Host();
    // Without the keyboard focus in this window the result stays VT_EMPTY, even if the host still
    // remembers a focus element.
    if (!host || !HasKeyboard()) return S_FALSE;
    UIObject* element = host->GetFocusElement();
    focus->vt = VT_I4;
    // The window has the keyboard but no control holds the focus, so the window itself is
    // reported.
    focus->lVal = element ? element->AccessibleChildId() : CHILDID_SELF;
    return S_OK;
  }
  STDMETHODIMP get_accSelection(VARIANT* selection) override {
    if (selection) ::VariantInit(selection);
    return S_FALSE;
  }
  STDMETHODIMP get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!action) return E_POINTER;
    *action = nullptr;
    if (IsSelf(child)) return S_FALSE;
    UIObject* o = Element(child);
    if (!o) return E_INVALIDARG;
    const long role = RoleOf(o);
    const wchar_t* text = nullptr;
    // The word follows from the role, and for check boxes from the current state: a checked one
    // offers "Uncheck". Roles not named here, such as labels and progress bars, have no default
    // action.
    if (role == ROLE_SYSTEM_PUSHBUTTON) text = L"Press";
    else if (role == ROLE_SYSTEM_LINK) text = L"Jump";
    else if (role == ROLE_SYSTEM_CHECKBUTTON) text = (StateOf(o) & STATE_SYSTEM_CHECKED) ? L"Uncheck" : L"Check";
    else if (role == ROLE_SYSTEM_RADIOBUTTON) text = L"Select";
    if (!text) return S_FALSE;
    *action = ::SysAllocString(text);
    return S_OK;
  }
  STDMETHODIMP accSelect(long flags, VARIANT child) override {
    UIObject* o = Element(child);
    if (!o) return E_INVALIDARG;
    // Taking the focus is the only selection supported; other flags sent along with it are
    // ignored.
    if (!(flags & SELFLAG_TAKEFOCUS)) return S_FALSE;
    // A client may focus only what is a tab stop and reachable at this moment.
    if (!o->IsTabStop() || !o->IsReachable()) return S_FALSE;
    o->SetFocusElement(o);
    return S_OK;
  }
  STDMETHODIMP accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    if (IsSelf(child))
      return standard_ ? standard_->accLocation(left, top, width, height, child) : S_FALSE;
    UIObject* o = Element(child);
    if (!o) return E_INVALIDARG;
    const RECT& r = o->GetRect();
    // Element rectangles are in the window's client coordinates, while clients expect screen
    // coordinates. With the client area at (300, 200), a rectangle from (10, 20) to (110, 50) is
    // reported as left 310, top 220, width 100, height 30.
    POINT origin = {r.left, r.top};
    ::ClientToScreen(window_, &origin);
    *left = origin.x;
    *top = origin.y;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return S_OK;
  }
  STDMETHODIMP accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    ::VariantInit(end);
    UIObject* host = Host();
    if (!host) return E_FAIL;
    const long count = static_cast<long>(host->AccessibleChildren().size());
    // Zero means no target and is turned away by the range test below, so directions that set no
    // id need no branch of their own.
    long id = 0;
    if (IsSelf(start)) {
      if (direction == NAVDIR_FIRSTCHILD) id = 1;
      else if (direction == NAVDIR_LASTCHILD) id = count;
      else return standard_ ? standard_->accNavigate(direction, start, end) : S_FALSE;
    } else {
      if (!Element(start)) return E_INVALIDARG;
      if (direction == NAVDIR_NEXT) id = start.lVal + 1;
      else if (direction == NAVDIR_PREVIOUS) id = start.lVal - 1;
    }
    // This one test covers both ends and the empty window. With 3 children, next from 3 gives 4
    // and previous from 1 gives 0; with none, first child gives 1 and last child gives 0. Each of
    // these returns S_FALSE.
    if (id < 1 || id > count) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = id;
    return S_OK;
  }
  STDMETHODIMP accHitTest(long x, long y, VARIANT* hit) override {
    if (!hit) return E_POINTER;
    ::VariantInit(hit);
    UIObject* host = Host();
    if (!host) return E_FAIL;
    POINT p = {x, y};
    ::ScreenToClient(window_, &p);
    RECT client;
    ::GetClientRect(window_, &client);
    // S_FALSE with an empty result means the point is outside the window's client area, unlike the
    // hit on the window itself at the end.
    if (!::PtInRect(&client, p)) return S_FALSE;
    // One list serves the whole search, so that index `i` and the reported id `i + 1` belong to
    // the same element.
    const std::vector<UIObject*> list = host->AccessibleChildren();
    // The last one painted is on top.
    for (size_t i = list.size(); i-- > 0;) {
      if (list[i]->IsReachable() || list[i]->IsVisible()) {
        if (::PtInRect(&list[i]->GetRect(), p) && Shown(list[i])) {
          hit->vt = VT_I4;
          hit->lVal = static_cast<long>(i + 1);
          return S_OK;
        }
      }
    }
    // Inside the client area but on no shown control: the hit is the window itself.
    hit->vt = VT_I4;
    hit->lVal = CHILDID_SELF;
    return S_OK;
  }
  STDMETHODIMP accDoDefaultAction(VARIANT child) override {
    if (IsSelf(child)) return DISP_E_MEMBERNOTFOUND;
    UIObject* o = Element(child);
    if (!o) return E_INVALIDARG;
    // The element decides whether it can be activated; a refusal is reported as having no default
    // action.
    return o->HandleActivate() ? S_OK : DISP_E_MEMBERNOTFOUND;
  }
  STDMETHODIMP put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  static HRESULT Nothing(BSTR* out) {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  // The type is tested too, since `lVal` means nothing in a VARIANT of another type.
  static bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
  // An element is shown only if it and its parents are visible, up to and including the nearest
  // one with a window of its own. Parents beyond that window are not looked at.
  static bool Shown(UIObject* o) {
    for (UIObject* p = o; p; p = p->GetParent()) {
      if (!p->IsVisible()) return false;
      if (p->GetHwnd()) break;
    }
    return true;
  }

  // Looked up on each call because a client may hold this object after the window is destroyed.
  // The result is null then, and also when the window does not belong to a UIObject.
  UIObject* Host() const {
    if (!::IsWindow(window_)) return nullptr;
    return dynamic_cast<UIObject*>(CHWindow::FromHandle(window_));
  }
  // Ids are 1-based positions in the list as it is now: id 1 is `list[0]`. They are not lasting
  // names, so an id kept by a client can mean another control once the list changes. CHILDID_SELF,
  // being 0, gives null, which is why most callers test IsSelf first.
  UIObject* Element(const VARIANT& child) const {
    if (child.vt != VT_I4 || child.lVal < 1) return nullptr;
    UIObject* host = Host();
    if (!host) return nullptr;
    const std::vector<UIObject*> list = host->AccessibleChildren();
    return child.lVal <= static_cast<long>(list.size()) ? list[child.lVal - 1] : nullptr;
  }
  // GetFocus sees only the calling thread's message queue, so this holds only when it runs on the
  // window's own thread. A real child window with the focus counts as well.
  bool HasKeyboard() const {
    HWND focus = ::GetFocus();
    return focus && (focus == window_ || ::IsChild(window_, focus));
  }
  // StateOf and get_accDefaultAction have to agree with this mapping: a new kind falls to the
  // grouping role and so gets no default action until it is added here.
  static long RoleOf(UIObject* o) {
    switch (o->GetKind()) {
      case kUIButton: return IsLink(o) ? ROLE_SYSTEM_LINK : ROLE_SYSTEM_PUSHBUTTON;
      case kUIDropButton: return ROLE_SYSTEM_BUTTONDROPDOWN;
      case kUICheckBox:
      case kUICheckBoxEx: return ROLE_SYSTEM_CHECKBUTTON;
      case kUIRadioBox: return ROLE_SYSTEM_RADIOBUTTON;
      case kUILabel: return ROLE_SYSTEM_STATICTEXT;
      case kUIEditBox: return ROLE_SYSTEM_TEXT;
      case kUIProgress: return ROLE_SYSTEM_PROGRESSBAR;
      case kUIScrollBar: return ROLE_SYSTEM_SCROLLBAR;
      default: return ROLE_SYSTEM_GROUPING;
    }
  }
  long StateOf(UIObject* o) const {
    long state = 0;
    if (!Shown(o)) state |= STATE_SYSTEM_INVISIBLE;
    // Being disabled is inherited: one disabled parent, up to the one that owns the window, makes
    // the element unavailable.
    for (UIObject* p = o; p; p = p->GetParent()) {
      if (!p->IsEnabled()) state |= STATE_SYSTEM_UNAVAILABLE;
      if (p->GetHwnd()) break;
    }
    if (o->IsTabStop()) state |= STATE_SYSTEM_FOCUSABLE;
    UIObject* host = Host();
    // The remembered focus element counts as focused only while the window really has the
    // keyboard, the same rule as in get_accFocus.
    if (host && host->GetFocusElement() == o && HasKeyboard()) state |= STATE_SYSTEM_FOCUSED;
    const int kind = o->GetKind();
    // The kind is tested before the cast, so GetCheck is called only on these three kinds.
    if ((kind == kUICheckBox || kind == kUICheckBoxEx || kind == kUIRadioBox) &&
        static_cast<UICheckBox*>(o)->GetCheck())
      state |= STATE_SYSTEM_CHECKED;
    if (IsLink(o)) state |= STATE_SYSTEM_LINKED;
    if (o->IsHovered()) state |= STATE_SYSTEM_HOTTRACKED;
    if (kind == kUILabel || kind == kUIProgress) state |= STATE_SYSTEM_READONLY;
    return state;
  }

  // Starts at 1 for the creator, which gives that reference up with Release.
  LONG refs_ = 1;
  HWND window_;
  IAccessible* standard_;
};

}  // namespace

namespace gc {

LRESULT AnswerGetObject(UIObject* host, WPARAM wParam, LPARAM lParam) {
  // OBJID_CLIENT is a negative 32-bit value, and the cast to LONG makes it match whether or not
  // the upper half of a 64-bit lParam is sign-extended.
  if (static_cast<LONG>(lParam) != OBJID_CLIENT || !host || !host->GetHwnd()) return 0;
  const OleAccApi& api = LoadOleAcc();
  if (!api.lresult_from_object) return 0;
  IAccessible* standard = nullptr;
  // The standard object is optional: without it HostAccessible still answers for the controls, and
  // questions about the window itself mostly give S_FALSE.
  if (api.create_std &&
      FAILED(api.create_std(host->GetHwnd(), OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void**>(&standard))))
    standard = nullptr;
  auto* object = new HostAccessible(host->GetHwnd(), standard);
  // Must come before Release. If it takes no reference, the Release below is the last one and
  // deletes the object together with `standard`.
  const LRESULT result = api.lresult_from_object(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object));
  object->Release();  // the marshalled reference keeps it alive
  return result;
}

}  // namespace gc
