// Small text helpers shared by the windows and workers: size texts and splitting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A human-readable size: "%.2f GB", "%.2f MB" or "%.2f KB" when the count is
// strictly above 1 GiB, 1 MiB or 1 KiB, otherwise "%lld B" (so 1024 gives
// "1024 B" and 2^30 gives "1024.00 MB"). The decimal point is always ".".
std::wstring FormatSize(int64_t bytes);

// Appends to list the pieces of text between occurrences of separator (an
// empty piece between two adjacent separators); the rest after the last
// separator is appended only when it is not empty. The list is not cleared.
// An empty separator splits nothing: a non-empty text gives one piece.
void SplitText(const std::string& text, const std::string& separator,
               std::vector<std::string>& list);
