#include "setup/uninstall_wnd.h"

#include "net/usage_stats.h"
#include "setup/product.h"
#include "setup/x_edit.h"
#include "ui/button.h"
#include "ui/check_box.h"
#include "ui/label.h"
#include "ui/resource.h"

namespace {

constexpr int kFormWidth = 642;
constexpr int kFormHeight = 240;
constexpr int kFormOffsetX = 7;
constexpr int kFormOffsetY = 160;
constexpr int kDoneButtonId = 1002;

const char* const kReasonPaths[CPopWnd::kReasonCount] = {"FloatWnd/Check1", "FloatWnd/Check2", "FloatWnd/Check3",
                                                         "FloatWnd/Check4", "FloatWnd/Check5"};
const wchar_t* const kReasonTexts[CPopWnd::kReasonCount] = {L"下载模拟器失败", L"启动游戏太慢", L"游戏闪退",
                                                            L"运行多开游戏不流畅会卡", L"安装失败"};

}  // namespace

// ---- feedback form ----------------------------------------------------------

CPopWnd::CPopWnd(CUninstallWnd* owner) : owner_(owner) {}

LRESULT CPopWnd::OnCreate(WPARAM wParam, LPARAM lParam) {
  LRESULT result = UIFrameWindow::OnCreate(wParam, lParam);
  Resize(kFormWidth, kFormHeight);
  CenterWindow();
  // Topmost only; it is shown together with the finished window.
  ::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return result;
}

LRESULT CPopWnd::OnClose(WPARAM, LPARAM) {
  ShowWnd(false);
  return 0;
}

bool CPopWnd::LoadSkin(IResource* resource, const char* windowName, const JValue* base) {
  bool result = UIFrameWindow::LoadSkin(resource, windowName, base);
  for (int i = 0; i < kReasonCount; ++i) {
    checks_[i] = static_cast<UICheckBox*>(CreateSkinControl(kUICheckBox, resource, this, kReasonPaths[i], nullptr));
    if (checks_[i]) checks_[i]->SetText(kReasonTexts[i]);
  }
  struct Tag {
    const char* path;
    const wchar_t* text;
  } tags[] = {{"FloatWnd/Labeltag1", L"有些游戏在模拟器中不能玩："},
              {"FloatWnd/Labeltag3", L"功能不全，没有我想要的功能："},
              {"FloatWnd/Labeltag4", L"其它原因:"}};
  for (const Tag& tag : tags)
    if (auto* label = static_cast<UILabel*>(CreateSkinControl(kUILabel, resource, this, tag.path, nullptr)))
      label->SetText(tag.text);
  auto make_box = [&](const char* path) -> CXEditCtrl* {
    if (!resource || !resource->Find(path, nullptr)) return nullptr;
    auto box = std::make_unique<CXEditCtrl>();
    box->LoadSkin(resource, path, nullptr);
    return AddChild(std::move(box));
  };
  edit1_ = make_box("FloatWnd/EditBox1");
  edit3_ = make_box("FloatWnd/EditBox3");
  edit4_ = make_box("FloatWnd/EditBox4");
  return result;
}

CXEditCtrl* CPopWnd::GetTextBox(int number) const {
  switch (number) {
    case 1: return edit1_;
    case 2: return edit2_;
    case 3: return edit3_;
    case 4: return edit4_;
    default: return nullptr;
  }
}

void CPopWnd::ReadAnswers(std::vector<int>* reasons, std::vector<std::wstring>* texts) {
  reasons->clear();
  texts->clear();
  if (checks_[0]) {
    for (int i = 0; i < kReasonCount; ++i)
      if (checks_[i] && checks_[i]->GetCheck()) reasons->push_back(i + 1);
  }
  for (CXEditCtrl* box : {edit1_, edit3_, edit4_}) {
    if (!box) continue;
    std::wstring text = box->GetSyncedText();
    if (!text.empty()) texts->push_back(text);
  }
}

bool CPopWnd::SendFeedbackFromForm() {
  std::vector<int> reasons;
  std::vector<std::wstring> texts;
  ReadAnswers(&reasons, &texts);
  SendFeedback(reasons, texts);
  return true;
}

// ---- finished window ----------------------------------------------------------

CUninstallWnd::CUninstallWnd() = default;

CUninstallWnd::~CUninstallWnd() {
  if (form_ && form_->GetHwnd() && ::IsWindow(form_->GetHwnd())) ::DestroyWindow(form_->GetHwnd());
}

LRESULT CUninstallWnd::OnCreate(WPARAM wParam, LPARAM lParam) {
  LRESULT result = UIFrameWindow::OnCreate(wParam, lParam);
  EnableLayered();
  Resize(656, 460);
  CenterWindow();
  if (!form_) {
    form_ = std::make_unique<CPopWnd>(this);
    // Created hidden: a quiet uninstall shows no window at any time, not even for a moment.
    // Not layered: the native edit controls it places over its boxes must be drawn.
    form_->Create(hwnd_, L"", WS_POPUP, 0, 0, 0, 0, 0, nullptr);
  }
  return result;
}

bool CUninstallWnd::LoadSkin(IResource* resource, const char* windowName, const JValue* base) {
  UIFrameWindow::LoadSkin(resource, windowName, base);
  if (auto* title = static_cast<UILabel*>(CreateSkinControl(kUILabel, resource, this, "UninstalledWindow/Label2", nullptr)))
    title->SetText(L"卸载");
  CreateSkinControl(kUIPane, resource, this, "UninstalledWindow/Panel1", nullptr);
  CreateSkinControl(kUIPane, resource, this, "UninstalledWindow/Panel2", nullptr);
  auto* done = static_cast<UIButton*>(CreateSkinControl(kUIButton, resource, this, "UninstalledWindow/ButtonOK", nullptr));
  if (done) done->SetText(L"完成");
  SetPrimaryButton(done);
  if (auto* thanks = static_cast<UILabel*>(CreateSkinControl(kUILabel, resource, this, "UninstalledWindow/LabelTKS", nullptr)))
    thanks->SetText(L"感谢您宝贵的建议");
  if (form_) {
    form_->LoadSkin(resource, "FloatWnd", nullptr);
    // The form reads as part of this window: Tab passes between the two, and its Enter
    // and Esc are this window's.
    SetTabNeighbour(form_->GetHwnd());
    form_->SetTabNeighbour(hwnd_);
    form_->SetPrimaryButton(done);
    form_->SetCancelButton(GetCloseButton());
  }
  return true;
}

LRESULT CUninstallWnd::OnShowWindow(WPARAM wParam, LPARAM lParam) {
  // The form is shown once this window is on the screen (OnWindowPosChanged), so it lands
  // above it; hiding goes together at once.
  if (!wParam && form_ && form_->GetHwnd()) form_->ShowWnd(false);
  return UIFrameWindow::OnShowWindow(wParam, lParam);
}

LRESULT CUninstallWnd::OnWindowPosChanged(WPARAM wParam, LPARAM lParam) {
  LRESULT result = UIFrameWindow::OnWindowPosChanged(wParam, lParam);
  const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
  HWND form = form_ ? form_->GetHwnd() : nullptr;
  RECT r;
  if (form && ::GetWindowRect(hwnd_, &r)) {
    UINT flags = SWP_NOACTIVATE;
    if (pos && (pos->flags & SWP_SHOWWINDOW)) flags |= SWP_SHOWWINDOW;
    else if (!::IsWindowVisible(form)) flags |= SWP_NOZORDER;
    ::SetWindowPos(form, HWND_TOPMOST, r.left + kFormOffsetX, r.top + kFormOffsetY, kFormWidth, kFormHeight, flags);
  }
  return result;
}

LRESULT CUninstallWnd::OnClose(WPARAM, LPARAM) {
  // Alt+F4 leaves the way "完成" does.
  FinishAndExit();
  return 0;
}

LRESULT CUninstallWnd::OnChildNotify(UIObject* sender, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && sender && (sender->GetId() == gc::kCloseCommand || sender->GetId() == kDoneButtonId)) {
    FinishAndExit();
    return 0;
  }
  return UIFrameWindow::OnChildNotify(sender, msg, wParam, lParam);
}

void CUninstallWnd::FinishAndExit() {
  if (finishing_) return;
  finishing_ = true;
  ShowWnd(false);
  if (form_) form_->SendFeedbackFromForm();
  ::PostQuitMessage(0);
}
