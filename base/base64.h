// Standard base64 (alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks).
#pragma once

#include <cstddef>
#include <string>

namespace gc {

// Encodes size bytes; groups of three give four characters, a final one or
// two bytes give two or three characters padded with "=" to four.
std::string Base64EncodeBytes(const void* data, size_t size);

// Decodes a NUL-terminated base64 text into bytes (which may hold NULs).
// Lenient by design, and never reads past the text:
//  - blanks (space, tab, CR, LF) are skipped;
//  - the first "=" ends the data, and so does any other byte outside the
//    alphabet (what came before it is decoded);
//  - missing padding is accepted: two or three trailing characters give one
//    or two bytes; a single trailing character carries no whole byte and
//    gives nothing.
// A null text gives an empty result.
std::string Base64DecodeBytes(const char* text);

}  // namespace gc
