// Standard base64 (alphabet A-Z a-z 0-9 + /, "=" padding, no line breaks).
#pragma once

#include <cstddef>
#include <string>

#include "base/text.h"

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

// The base64 text of the NUL-terminated text (its length is the position of the
// first NUL), NUL-terminated, in a new pool buffer; the static empty text (not
// pool-owned) for a null or empty input.
const char* Base64Encode(TextPool& pool, const char* text);

// The decoded bytes of the NUL-terminated base64 text, NUL-terminated, in a new
// pool buffer (decoded as Base64DecodeBytes; the length is not returned, callers
// use the result as a text); the static empty text for a null or empty input.
const char* Base64Decode(const char* text, TextPool& pool);
