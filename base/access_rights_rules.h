// Path rules of the access-rights helper, byte-level so they are tested natively.
#pragma once

#include <string>

namespace gc {

// True when `path` is `root` or lies below it: compared component by component, ASCII
// letters without case, "\" and "/" alike, trailing separators ignored. An empty root
// contains nothing.
bool IsSameOrInside(const std::wstring& path, const std::wstring& root);

}  // namespace gc
