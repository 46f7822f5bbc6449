// Operating-system version tests and unique numbers.
#pragma once

#include <cstdint>

// Low 32 bits: a new GUID's first field; high 32 bits: its second (low half) and
// third (high half) fields. Printed with "%016I64X" to name temporary files.
uint64_t NewUniqueNumber();

// True on the Windows NT platform with a major version above 5 (Vista and later).
bool IsNt6OrLater();

// True on the Windows NT platform with major version exactly 10. Needs the
// executable's manifest compatibility entries; without them Windows reports 6.2.
bool IsWindows10();
