// The game center's resource data file: UTF-8 text, one "name=value" entry per line.
// Lines starting with '#' and lines without '=' are skipped; a UTF-8 byte-order mark and
// CR LF line ends are accepted; names and values keep inner spaces but lose surrounding ones.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace gc {

// Parses the whole file text; a later entry with the same name replaces an earlier one.
std::map<std::string, std::string> ParseResData(std::string_view text);

}  // namespace gc
