// The machine identity sent with every statistics report.
#pragma once

#include <string>

// MD5 (32 upper-case hex digits) over "30", the SMBIOS system UUID, processor
// identification words and a network adapter address (or the C: volume
// serial). Probed once per process; safe when several threads ask first.
std::wstring GetMachineId();
