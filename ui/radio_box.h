// UIRadioBox: a click selects it and clears every other radio box of the same parent.
#pragma once

#include "ui/check_box.h"

class UIRadioBox : public UICheckBox {
 public:
  UIRadioBox();

  LRESULT HandleLButtonUp(UINT flags, POINT point) override;
  // Space selects it as a click does.
  bool HandleActivate() override;
  // Unchecks (and repaints) every other child of the parent whose kind is a radio box.
  void UncheckSiblings();
};
