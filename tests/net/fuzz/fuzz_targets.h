// Property checks of the network parsers, shared by the fuzzers and the corpus
// replay test. Each returns an empty text when the input behaves, otherwise
// what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gc {

// A response header block: status line, header lines, status code.
std::string CheckHeaderBlockInput(const uint8_t* data, size_t size);

// A chunked body fed in pieces whose sizes come from the first input byte;
// also the chunk-size line reader on the input's first line.
std::string CheckChunkedInput(const uint8_t* data, size_t size);

// The input (one byte per character) as an absolute URL.
std::string CheckUrlInput(const uint8_t* data, size_t size);

// The input as a packed server reply, and the input packed with zlib.
std::string CheckUnpackInput(const uint8_t* data, size_t size);

// The input (one byte per character) as a proxy list and as one entry.
std::string CheckProxyListInput(const uint8_t* data, size_t size);

// The input as a Content-Range value.
std::string CheckContentRangeInput(const uint8_t* data, size_t size);

// A unit's request (offsets from the first bytes) and the answer to it (status,
// length and Content-Range from the rest): what may be written.
std::string CheckRangeAnswerInput(const uint8_t* data, size_t size);

// The input (one byte per character) as a Location seen from a fixed base.
std::string CheckLocationInput(const uint8_t* data, size_t size);

}  // namespace gc
