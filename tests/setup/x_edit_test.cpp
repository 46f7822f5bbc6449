// The editable boxes in real windows under real messages, skinned from the
// compiled-in pack: the install-folder box ("MainWindow/EditBoxPath") and the
// feedback boxes ("FloatWnd/EditBox1", "FloatWnd/EditBox4").
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/ui_test_support.h"
#include "setup/x_edit.h"
#include "ui/resource.h"
#include "ui/text_metrics.h"

namespace {

using uitest::At;

// The load is tried once, on the first call, and its result is kept. After a failure each later
// call returns null too, which is why both fixtures assert on this before using it.
IResource* Pack() {
  static UIResource pack;
  static const bool loaded = pack.LoadFromResource(GetModuleHandleW(nullptr), L"UIR", 129);
  return loaded ? &pack : nullptr;
}

// A host window that records its children's notifications.
class Host : public uitest::NoteRecorder {
 public:
  // Destroys the newest child while the window lives on.
  void DestroyLastChild() {
    // Both pointers are cleared before the child goes, so neither is left pointing at a destroyed
    // object. Needs at least one child: pop_back on an empty container is undefined.
    focus_ = nullptr;
    hover_child_ = nullptr;
    children_.pop_back();
  }
};

bool MakeHost(Host* host, int width, int height, bool layered) {
  if (!layered) return uitest::CreateHost(host, width, height);
  if (!uitest::CreateLayeredHost(host, width, height)) return false;
  uitest::ShowHost(host);
  return true;
}

// Runs the queue for `ms` milliseconds.
void PumpFor(DWORD ms) {
  const DWORD end = GetTickCount() + ms;
  // The signed difference keeps working when the tick count wraps. Started at 0xFFFFFFF0 with ms =
  // 32, end is 0x10; a plain end > now would stop at once, while the difference is still 32.
  while (static_cast<LONG>(end - GetTickCount()) > 0) {
    // With no handles this sleeps until a message or timer arrives, 20 ms at most, so the loop
    // neither spins nor overshoots the deadline by much.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    uitest::Pump();
  }
}

// Dark means nearly opaque with every colour channel below 0x60. Opaque black passes. A fully
// transparent pixel fails on its alpha, and the highlight 0xFF3399FF fails on its channels, so
// neither is mistaken for ink or caret.
bool Dark(uint32_t argb) {
  return (argb >> 24) >= 0xF0 && (argb & 0xFF) < 0x60 && ((argb >> 8) & 0xFF) < 0x60 &&
         ((argb >> 16) & 0xFF) < 0x60;
}

// ---- the install-folder box ------------------------------------------------

class XEditTest : public ::testing::Test {
 protected:
  static constexpr int kW = 520, kH = 300;  // the box lies at y 144..178
  static constexpr const char* kPath = "MainWindow/EditBoxPath";

  // The host takes ownership of the box, and box_ only points at it. Margins and style are read
  // from the pack itself, so the tests compute expected positions without asking the box.
  void SetUp() override {
    ASSERT_NE(Pack(), nullptr);
    ASSERT_TRUE(MakeHost(&host_, kW, kH, true));
    auto box = std::make_unique<CXEdit>();
    ASSERT_TRUE(box->LoadSkin(Pack(), kPath, nullptr));
    box_ = host_.AddChild(std::move(box));
    ASSERT_FALSE(IsRectEmpty(&box_->GetRect()));
    margins_ = Pack()->GetRect("MainWindow/EditBoxPath/Text/margin", nullptr);
    style_ = Pack()->GetTextStyle("MainWindow/EditBoxPath/Text/normal", nullptr);
  }

  RECT TextRect() const {
    // margins_ is a RECT used as four insets, one for each side, so right and bottom are
    // subtracted.
    const RECT& r = box_->GetRect();
    return RECT{r.left + margins_.left, r.top + margins_.top, r.right - margins_.right,
                r.bottom - margins_.bottom};
  }
  // Prefix widths of the box's text, measured on their own.
  std::vector<int> Widths() {
    // Entry n is the width of the first n characters, so a text of six characters is indexed from
    // 0 to 6. The text is measured anew on each call: take X() after SetText, not before.
    return gc::MeasurePrefixWidths(host_.GetMemDC(), TextRect(), box_->GetText().c_str(), style_);
  }
  // x of the boundary before character n, as the box hit-tests it.
  int X(int n) { return TextRect().left + Widths()[n]; }
  int MidY() const { return (box_->GetRect().top + box_->GetRect().bottom) / 2; }

  void Send(UINT msg, int x, int y, WPARAM w = 0) {
    SendMessageW(host_.GetHwnd(), msg, w, At(x, y));
  }
  // Press at `from`, move to `to`, release. The press runs the box's drag
  // loop, which takes the queued move and release.
  void Drag(int from, int to) {
    Send(WM_MOUSEMOVE, from, MidY());
    // Both messages must be queued before the press is sent. Sending WM_LBUTTONDOWN returns only
    // when the drag loop has ended, so a release posted afterwards would come too late to end it.
    PostMessageW(host_.GetHwnd(), WM_MOUSEMOVE, MK_LBUTTON, At(to, MidY()));
    PostMessageW(host_.GetHwnd(), WM_LBUTTONUP, 0, At(to, MidY()));
    Send(WM_LBUTTONDOWN, from, MidY(), MK_LBUTTON);
    uitest::Pump();
  }
  // Equal ends make a plain click: the caret is placed and nothing is selected.
  void Press(int x) { Drag(x, x); }
  // Follows the order Windows uses: down, up, double click, up. The double-click message takes the
  // place of the second down.
  void DoubleClick(int x) {
    Press(x);
    Send(WM_LBUTTONDBLCLK, x, MidY(), MK_LBUTTON);
    Send(WM_LBUTTONUP, x, MidY());
  }
  void Key(UINT vk) { SendMessageW(host_.GetHwnd(), WM_KEYDOWN, vk, 1); }
  void Char(wchar_t c) { SendMessageW(host_.GetHwnd(), WM_CHAR, c, 1); }
  // Counts the notes since the last clear and checks each one on the way. The checks are not
  // fatal, so a wrong note fails the test but is still counted.
  int ChangeNotes() const {
    int count = 0;
    for (const uitest::ChildNote& n : host_.notes) {
      EXPECT_EQ(n.sender, box_);
      EXPECT_EQ(n.msg, static_cast<UINT>(WM_COMMAND));
      EXPECT_EQ(n.wParam, static_cast<WPARAM>(0x04000000));
      EXPECT_EQ(n.lParam, 0);
      ++count;
    }
    return count;
  }
  uint32_t Px(int x, int y) {
    return uitest::PixelAt(host_.BackBufferBits(), host_.BackBufferStride(), kH, x, y);
  }

  Host host_;
  CXEdit* box_ = nullptr;
  RECT margins_ = {};
  SkinTextStyle style_;
};

TEST_F(XEditTest, TypingTakesPlainAsciiOnlyAndTellsTheParent) {
  // Characters reach the box through the host's focus, so it is clicked first. The notes are
  // cleared afterwards so that only typing is counted.
  Press(X(0));
  ASSERT_EQ(host_.GetFocusElement(), box_);
  host_.notes.clear();
  struct Case {
    wchar_t code;
    bool taken;
  } cases[] = {
      {L'C', true}, {L':', true}, {L'\\', true}, {L' ', false},  // the blank
      {L'!', true},                                              // 33, the first taken
      {L'}', true},                                              // 125, the last taken
      {L'~', false}, {0x7F, false}, {L'\x4E2D', false},          // "中"
      {L'\t', false}, {L'x', true},
  };
  std::wstring expected;
  for (const Case& c : cases) {
    Char(c.code);
    // A refused character leaves expected as it was, so the comparison also shows that the box
    // dropped it.
    if (c.taken) expected += c.code;
    EXPECT_EQ(box_->GetText(), expected) << static_cast<int>(c.code);
  }
  EXPECT_EQ(box_->GetCaret(), static_cast<int>(expected.size()));
  // Six of the eleven characters are taken: C, colon, backslash, !, } and x. The five refused ones
  // must not notify.
  EXPECT_EQ(ChangeNotes(), 6);
}

TEST_F(XEditTest, DraggedSelectionIsReplaced) {
  struct Case {
    const char* name;
    bool type_x;
    const wchar_t* expected;
  } cases[] = {
      {"Delete", false, L"adef"},
      {"typing x", true, L"axdef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box_->SetText(L"abcdef");
    Drag(X(1), X(3));
    EXPECT_EQ(box_->GetSelectionStart(), 1);
    // The end is exclusive: 1 to 3 covers "bc", so deleting leaves "adef" and typing gives
    // "axdef".
    EXPECT_EQ(box_->GetSelectionEnd(), 3);
    // The caret stays where the button went down, not where it was released.
    EXPECT_EQ(box_->GetCaret(), 1);
    if (c.type_x)
      Char(L'x');
    else
      Key(VK_DELETE);
    EXPECT_EQ(box_->GetText(), c.expected);
    EXPECT_FALSE(box_->HasSelection());
  }
}

TEST_F(XEditTest, KeysWithAndWithoutSelection) {
  struct Case {
    const char* name;
    int from, to;  // drag between boundaries; -1: double click
    UINT key;
    const wchar_t* text;
    int caret;
    bool selected;  // a selection is left
    bool notified;
  } cases[] = {
      {"Left with a selection: before the last character", 1, 3, VK_LEFT, L"abcdef", 5, false, false},
      {"Right with a selection: one after its start", 1, 3, VK_RIGHT, L"abcdef", 2, false, false},
      {"Backspace with the caret at 0 does nothing", 0, 2, VK_BACK, L"abcdef", 0, true, false},
      {"Backspace deletes a selection dragged leftwards", 3, 1, VK_BACK, L"adef", 1, false, true},
      {"double click then Backspace empties", -1, -1, VK_BACK, L"", 0, false, true},
      {"Backspace without selection", 3, 3, VK_BACK, L"abdef", 2, false, true},
      {"Delete without selection", 3, 3, VK_DELETE, L"abcef", 3, false, true},
      {"Left without selection", 3, 3, VK_LEFT, L"abcdef", 2, false, false},
      {"Right stops at the end", 6, 6, VK_RIGHT, L"abcdef", 6, false, false},
      {"Home", 3, 3, VK_HOME, L"abcdef", 0, false, false},
      {"End", 3, 3, VK_END, L"abcdef", 6, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // When the previous row left the text alone, this sets the same text and does not move the
    // caret. The starting state of a row therefore comes from the mouse action below.
    box_->SetText(L"abcdef");
    if (c.from < 0)
      DoubleClick(X(2));
    else
      Drag(X(c.from), X(c.to));
    // SetText notifies as well, so its note has to go before the key is tested.
    host_.notes.clear();
    Key(c.key);
    EXPECT_EQ(box_->GetText(), c.text);
    EXPECT_EQ(box_->GetCaret(), c.caret);
    EXPECT_EQ(box_->HasSelection(), c.selected);
    EXPECT_EQ(ChangeNotes() > 0, c.notified);
  }
}

TEST_F(XEditTest, DoubleClickSelectsAllAndPaintsTheHighlightUnderExactlyThoseCharacters) {
  box_->SetText(L"abcdef");
  const RECT text = TextRect();
  // The highlight is 18 high and centred in the text area: in an area 30 high it would start 6
  // below the top.
  const int row = text.top + ((text.bottom - text.top) - 18) / 2;  // highlight top, above the glyphs
  auto highlighted = [&] {
    std::vector<int> columns;
    // The scan covers the whole width of the box, so a gap or a stray highlighted column beyond
    // the text also breaks the comparison.
    for (int x = box_->GetRect().left; x < box_->GetRect().right; ++x)
      if (Px(x, row) == 0xFF3399FFu) columns.push_back(x);
    return columns;
  };
  auto span = [](int from, int to) {
    std::vector<int> v;
    for (int x = from; x < to; ++x) v.push_back(x);
    return v;
  };
  DoubleClick(X(3));
  EXPECT_EQ(box_->GetSelectionStart(), 0);
  EXPECT_EQ(box_->GetSelectionEnd(), 6);
  EXPECT_EQ(box_->GetCaret(), 6);
  // Text and highlight are painted two pixels to the right of the boundaries used for hit testing,
  // hence the + 2 at both ends.
  EXPECT_EQ(highlighted(), span(X(0) + 2, X(6) + 2));

  Drag(X(1), X(3));
  EXPECT_EQ(highlighted(), span(X(1) + 2, X(3) + 2));
  // The selected letters are drawn in white over the highlight.
  int white = 0;
  for (int y = text.top; y < text.bottom; ++y)
    for (int x = X(1) + 2; x < X(3) + 2; ++x)
      if ((Px(x, y) & 0xFFFFFF) == 0xFFFFFF) ++white;
  // The highlight itself is not white, so only letter pixels count. The low threshold leaves room
  // for differences in how the glyphs are smoothed.
  EXPECT_GT(white, 5);

  Key(VK_HOME);  // no selection: no highlight left
  EXPECT_TRUE(highlighted().empty());
}

TEST_F(XEditTest, ClickAfterTheBlankPutsTheCaretAfterTheBlank) {
  box_->SetText(L"C:\\Program Files");
  const std::vector<int> w = Widths();
  // Boundary 10 lies before the blank and 11 after it. If the blank measured zero, the two would
  // coincide and the click could not tell them apart.
  ASSERT_GT(w[11], w[10]);  // the blank has a width
  Press(X(11) + 1);
  EXPECT_EQ(box_->GetCaret(), 11);
  // The caret blinks, and the pixel checks below need it in its visible phase.
  ASSERT_TRUE(box_->IsCaretShown());

  const RECT text = TextRect();
  const int caret_x = X(11) + 2;
  // The top is found by centring a height of 16, but 14 rows are drawn. The checks one row above
  // and one below pin that length exactly.
  const int caret_top = text.top + ((text.bottom - text.top) - 16) / 2;
  for (int y = caret_top; y < caret_top + 14; ++y) EXPECT_TRUE(Dark(Px(caret_x, y))) << y;
  EXPECT_FALSE(Dark(Px(caret_x, caret_top - 1)));
  EXPECT_FALSE(Dark(Px(caret_x, caret_top + 14)));

  // The text alone: the caret's column follows the blank's empty columns and
  // the "F" begins right at it.
  Key(VK_ESCAPE);
  box_->Invalidate();
  auto ink = [&](int x) {
    for (int y = text.top; y < text.bottom; ++y)
      if (Dark(Px(x, y))) return true;
    return false;
  };
  EXPECT_FALSE(ink(caret_x - 2));
  EXPECT_FALSE(ink(caret_x - 1));
  // Three columns are allowed because a glyph may begin slightly to the right of its origin.
  EXPECT_TRUE(ink(caret_x) || ink(caret_x + 1) || ink(caret_x + 2));

  // Hit testing agrees: the nearest boundary wins, the right of the text is the end.
  EXPECT_EQ(box_->IndexFromPoint(POINT{X(11) - 1, MidY()}), 11);
  EXPECT_EQ(box_->IndexFromPoint(POINT{X(16) + 30, MidY()}), 16);
  EXPECT_EQ(box_->IndexFromPoint(POINT{text.left - 3, MidY()}), 0);
  // Above the box the result is 0, even though x lies on boundary 5.
  EXPECT_EQ(box_->IndexFromPoint(POINT{X(5), box_->GetRect().top - 5}), 0);
}

TEST_F(XEditTest, CaretBlinksWhileFocusedAndStaysHiddenAfterFocusLoss) {
  box_->SetText(L"abc");
  Press(X(1));
  ASSERT_TRUE(box_->IsCaretShown());
  bool hidden_once = false;
  const DWORD end = GetTickCount() + 1500;
  // Stops at the first hidden phase seen, so the full 1500 ms pass only when the caret does not
  // blink.
  while (!hidden_once && static_cast<LONG>(end - GetTickCount()) > 0) {
    PumpFor(50);
    hidden_once = !box_->IsCaretShown();
  }
  EXPECT_TRUE(hidden_once);

  Send(WM_MOUSEMOVE, 5, 5);  // press outside every control: the box loses the focus
  Send(WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
  Send(WM_LBUTTONUP, 5, 5);
  EXPECT_EQ(host_.GetFocusElement(), nullptr);
  EXPECT_FALSE(box_->IsCaretShown());
  PumpFor(1200);
  EXPECT_FALSE(box_->IsCaretShown());  // the blink timer is gone
}

TEST_F(XEditTest, SetTextMovesTheCaretOnlyForANewText) {
  box_->SetText(L"C:\\Games");
  EXPECT_EQ(box_->GetCaret(), 8);
  Press(X(2));
  host_.notes.clear();
  box_->SetText(L"C:\\Games");
  EXPECT_EQ(box_->GetCaret(), 2);
  box_->SetText(L"D:\\");
  EXPECT_EQ(box_->GetCaret(), 3);
  box_->SetText(nullptr);
  EXPECT_EQ(box_->GetText(), L"");
  // The same text, the new text and null give one note each. The first SetText is not counted, as
  // its note was cleared after the click.
  EXPECT_EQ(ChangeNotes(), 3);  // every call notifies
}

// ---- the feedback boxes ----------------------------------------------------

class XEditCtrlTest : public ::testing::Test {
 protected:
  static constexpr int kW = 700, kH = 260;

  void SetUp() override {
    ASSERT_NE(Pack(), nullptr);
    ASSERT_TRUE(MakeHost(&host_, kW, kH, false));
  }
  // The host owns the box, so the returned pointer is dead after DestroyLastChild.
  CXEditCtrl* MakeBox(const char* path) {
    auto box = std::make_unique<CXEditCtrl>();
    box->LoadSkin(Pack(), path, nullptr);
    return host_.AddChild(std::move(box));
  }
  void Click(UIObject* box) {
    const RECT& r = box->GetRect();
    // Two pixels in from the left is inside the box but beside its editor: for EditBox1 that is x
    // = 245, while the editor starts at 247.
    uitest::Click(host_.GetHwnd(), r.left + 2, (r.top + r.bottom) / 2);
    uitest::Pump();
  }
  void ClickOutside() {
    uitest::Click(host_.GetHwnd(), 5, 5);
    uitest::Pump();
  }
  // The characters go straight to the edit window, bypassing the host, and each is handled before
  // the next is sent.
  static void Type(HWND edit, const wchar_t* text) {
    for (const wchar_t* p = text; *p; ++p) SendMessageW(edit, WM_CHAR, *p, 1);
  }
  static std::wstring TextOf(HWND window) {
    // Holds 255 characters and the terminator, which matches the text limit the editor is checked
    // for. Longer text would be cut.
    wchar_t buffer[256] = {};
    GetWindowTextW(window, buffer, 256);
    return buffer;
  }
  Host host_;
};

TEST_F(XEditCtrlTest, ClickOpensANativeEditOverTheBox) {
  struct Case {
    const char* name;
    const char* path;
    bool scroll, password;
    // EditBox1 inset by 4 runs from y 82 to 102; 12 centred in those 20 gives 86 to 98. EditBox4
    // keeps its inset 152 to 194 when scrolling, otherwise 12 centred in 42 gives 167 to 179.
    RECT rect;  // in the host's client area
    DWORD style;
  } cases[] = {
      // EditBox1 is (243, 78, 609, 106): inset by 4, then 12 high and centred.
      {"single line", "FloatWnd/EditBox1", false, false, {247, 86, 605, 98}, ES_AUTOHSCROLL},
      {"scrolling keeps the inset height", "FloatWnd/EditBox4", true, false, {133, 152, 605, 194},
       ES_AUTOHSCROLL | ES_MULTILINE | WS_VSCROLL},
      {"password", "FloatWnd/EditBox4", false, true, {133, 167, 605, 179},
       ES_AUTOHSCROLL | ES_PASSWORD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host for each row, so the search below can find only this row's editor.
    Host host;
    ASSERT_TRUE(MakeHost(&host, kW, kH, false));
    auto made = std::make_unique<CXEditCtrl>();
    ASSERT_TRUE(made->LoadSkin(Pack(), c.path, nullptr));
    // The options are set before the click because the click creates the editor, and ES_MULTILINE
    // cannot be changed on an existing edit control.
    made->SetScrollEnabled(c.scroll);
    made->SetPassword(c.password);
    made->SetText(L"preset");
    CXEditCtrl* box = host.AddChild(std::move(made));
    const RECT& r = box->GetRect();
    uitest::Click(host.GetHwnd(), r.left + 2, (r.top + r.bottom) / 2);

    HWND edit = FindWindowExW(host.GetHwnd(), nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(box->GetEditorWindow(), edit);
    RECT got;
    GetWindowRect(edit, &got);
    // GetWindowRect gives screen coordinates. A RECT is converted as two points, hence the 2.
    MapWindowPoints(nullptr, host.GetHwnd(), reinterpret_cast<POINT*>(&got), 2);
    EXPECT_TRUE(EqualRect(&got, &c.rect))
        << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(edit, GWL_STYLE));
    // The mask covers all four optional styles, so a style that should be absent is caught as
    // well.
    EXPECT_EQ(style & (ES_AUTOHSCROLL | ES_MULTILINE | WS_VSCROLL | ES_PASSWORD), c.style);
    EXPECT_TRUE(style & WS_CHILD);
    EXPECT_TRUE(IsWindowVisible(edit));
    EXPECT_EQ(GetDlgCtrlID(edit), box->GetId());
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(TextOf(edit), L"preset");
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), UIObject::DefaultFont());
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 255);
    EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), c.password ? L'*' : 0);
    // The click selected everything for overtyping.
    DWORD from = 1, to = 0;
    // from starts at 1 and to at 0, neither of them the expected value, so a message that fills in
    // nothing fails the checks.
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 6u);
  }
}

TEST_F(XEditCtrlTest, TypedTextIsTakenBackWhenTheFocusMovesAway) {
  CXEditCtrl* box = MakeBox("FloatWnd/EditBox1");
  Click(box);
  HWND edit = box->GetEditorWindow();
  ASSERT_NE(edit, nullptr);
  Type(edit, L"slow start");
  EXPECT_EQ(box->GetText(), L"");                // stored only on closing or syncing
  EXPECT_EQ(box->GetSyncedText(), L"slow start");  // reads the open editor
  // Typed after the sync, so the text found after closing shows that the editor is read again
  // then, not that the synced copy was reused.
  Type(edit, L"!");

  ClickOutside();
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(box->GetEditorWindow(), nullptr);
  EXPECT_FALSE(box->IsFocused());
  EXPECT_EQ(box->GetText(), L"slow start!");

  // The next click opens a fresh editor holding the kept text.
  Click(box);
  HWND again = box->GetEditorWindow();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(TextOf(again), L"slow start!");
  box->SetText(L"replaced");
  EXPECT_EQ(TextOf(again), L"replaced");  // an open editor follows SetText
}

TEST_F(XEditCtrlTest, BoxDestroyedWhileItsEditorIsOpen) {
  CXEditCtrl* box = MakeBox("FloatWnd/EditBox1");
  Click(box);
  HWND edit = box->GetEditorWindow();
  ASSERT_NE(edit, nullptr);
  Type(edit, L"abc");
  // From here box is a dangling pointer; only the window handle saved in edit may still be used.
  // The editor is a child of the host window and outlives the box.
  host_.DestroyLastChild();
  // The editor loses the focus with no box to report to, then closes.
  SetFocus(host_.GetHwnd());
  uitest::Pump();
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(FindWindowExW(host_.GetHwnd(), nullptr, L"Edit", nullptr), nullptr);

  // The host goes on working with a new box.
  CXEditCtrl* next = MakeBox("FloatWnd/EditBox1");
  Click(next);
  EXPECT_NE(next->GetEditorWindow(), nullptr);
}

TEST_F(XEditCtrlTest, EditorDestroyedBeforeItsBox) {
  CXEditCtrl* box = MakeBox("FloatWnd/EditBox1");
  box->SetText(L"kept");
  Click(box);
  HWND edit = box->GetEditorWindow();
  ASSERT_NE(edit, nullptr);
  DestroyWindow(edit);
  // The editor was destroyed without going through the box, which must still have dropped its
  // handle.
  EXPECT_EQ(box->GetEditorWindow(), nullptr);
  box->SetText(L"after");  // must not reach the dead editor
  // With no editor open, the synced text is simply the stored one.
  EXPECT_EQ(box->GetSyncedText(), L"after");

  // Still focused: a click on the box opens a new editor.
  Click(box);
  HWND again = box->GetEditorWindow();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(IsWindow(again));
  EXPECT_EQ(TextOf(again), L"after");
}

}  // namespace
