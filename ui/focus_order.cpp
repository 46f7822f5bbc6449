#include "ui/focus_order.h"

namespace gc {

int NextFocusIndex(const std::vector<bool>& usable, int current, bool backward, bool* wrapped) {
  if (wrapped) *wrapped = false;
  const int n = static_cast<int>(usable.size());
  if (n == 0) return -1;
  const bool from_entry = current >= 0 && current < n;
  // With nothing focused, Tab starts at the first entry and Shift+Tab at the last.
  int i = from_entry ? current : (backward ? n : -1);
  bool passed = false;
  for (int step = 0; step < n; ++step) {
    i += backward ? -1 : 1;
    if (i >= n || i < 0) {
      i = backward ? n - 1 : 0;
      passed = from_entry;
    }
    if (usable[i]) {
      if (wrapped) *wrapped = passed;
      return i;
    }
  }
  return -1;
}

}  // namespace gc
