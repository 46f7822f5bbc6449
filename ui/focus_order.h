// Tab-order arithmetic, kept free of window types so it can be checked natively.
#pragma once

#include <vector>

namespace gc {

// The index Tab (or Shift+Tab when `backward`) moves to in a focus order whose entries
// can take the focus where `usable` is true. From `current` (-1: none) it steps to the
// next usable entry, wrapping around. `wrapped` (may be null) tells whether the step
// passed the end (or the start) of the order. -1 when no entry is usable.
int NextFocusIndex(const std::vector<bool>& usable, int current, bool backward, bool* wrapped);

}  // namespace gc
