// Property checks shared by the fuzzers and the corpus replay test. Each one
// returns an empty text when the input behaves, otherwise what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gc {

// Reads the input as JSON text; when it parses, what the writers produce must
// read back and settle after one more round.
std::string CheckJsonInput(const uint8_t* data, size_t size);

// Decodes the input as base64; encoding the result and decoding again must
// give the same bytes.
std::string CheckBase64Input(const uint8_t* data, size_t size);

}  // namespace gc
