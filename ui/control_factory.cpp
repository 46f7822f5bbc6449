#include <memory>

#include "ui/button.h"
#include "ui/check_box.h"
#include "ui/drop_button.h"
#include "ui/edit_box.h"
#include "ui/header_ctrl.h"
#include "ui/label.h"
#include "ui/list_view.h"
#include "ui/object.h"
#include "ui/pane.h"
#include "ui/progress.h"
#include "ui/radio_box.h"
#include "ui/scroll_bar.h"
#include "ui/tab_ctrl.h"
#include "ui/tool_bar.h"

namespace {

std::unique_ptr<UIObject> MakeControl(int kind) {
  switch (kind) {
    case kUIPane: return std::make_unique<UIPane>();
    case kUIButton: return std::make_unique<UIButton>();
    case kUIToolBar: return std::make_unique<UIToolBar>();
    case kUITabCtrl: return std::make_unique<UITabCtrl>();
    case kUIListView: return std::make_unique<UIListView>();
    case kUIScrollBar: return std::make_unique<UIScrollBar>();
    case kUIHeader: return std::make_unique<UIHeader>();
    case kUILabel: return std::make_unique<UILabel>();
    case kUICheckBox: return std::make_unique<UICheckBox>();
    case kUICheckBoxEx: return std::make_unique<UICheckBoxEx>();
    case kUIRadioBox: return std::make_unique<UIRadioBox>();
    case kUIProgress: return std::make_unique<UIProgress>();
    case kUIDropButton: return std::make_unique<UIDropButton>();
    case kUIEditBox: return std::make_unique<UIEditBox>();
    default: return nullptr;  // includes frame windows (5): they are not controls
  }
}

}  // namespace

UIObject* CreateSkinControl(int kind, IResource* resource, UIObject* parent, const char* path,
                            const JValue* base) {
  if (!parent) return nullptr;
  std::unique_ptr<UIObject> control = MakeControl(kind);
  if (!control) return nullptr;
  control->SetSkinName(path);
  if (resource) control->LoadSkin(resource, path, base);
  return parent->AddChild(std::move(control));
}
