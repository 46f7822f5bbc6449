/*
 * Mouse and keyboard selection both check this box, clear its siblings and then send the click, so
 * the receiver finds the group already consistent. Choosing a box that is already checked sends no
 * click.
 */
#include "ui/radio_box.h"

UIRadioBox::UIRadioBox() { kind_ = kUIRadioBox; }

LRESULT UIRadioBox::HandleLButtonUp(UINT, POINT) {
  if (!Active() || state_ == kLighted) return 0;
  if (checked_) {
    SetState(kLighted);
    return 0;
  }
  checked_ = true;
  state_ = kPressed;
  UncheckSiblings();
  Invalidate();
  NotifyClick(static_cast<WPARAM>(static_cast<UINT>(id_)));
  return 0;
}

bool UIRadioBox::HandleActivate() {
  if (!Reachable()) return false;
  if (checked_) return true;
  checked_ = true;
  state_ = kNormal;
  UncheckSiblings();
  Invalidate();
  NotifyAccessibleEvent(EVENT_OBJECT_STATECHANGE);
  NotifyClick(static_cast<WPARAM>(static_cast<UINT>(id_)));
  return true;
}

void UIRadioBox::UncheckSiblings() {
  if (!parent_) return;
  for (auto& sibling : parent_->Children()) {
    // The kind test is what makes the cast below valid. Cleared siblings are repainted but send no
    // click.
    if (sibling.get() == this || sibling->GetKind() != kUIRadioBox) continue;
    auto* radio = static_cast<UIRadioBox*>(sibling.get());
    if (radio->checked_) {
      radio->checked_ = false;
      radio->Invalidate();
    }
  }
}
