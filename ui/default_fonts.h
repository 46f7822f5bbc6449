// The framework's process-wide default fonts: the system's icon-title font
// with weight 400 and 700. Created once on first use, never destroyed.
#pragma once

#include <windows.h>

namespace gc {
HFONT DefaultRegularFont();
HFONT DefaultBoldFont();
}  // namespace gc
