// Byte-level pieces of the machine identity: SMBIOS table walking, adapter
// choice and the identity text. Portable: no <windows.h>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gc {

// Number of structures in an SMBIOS structure table of `length` bytes.
int CountSmbiosStructures(const uint8_t* table, size_t length);

// Searches at most `count` structures for the system-information UUID (type 1,
// formatted length above 24, bytes 8..23) and formats it as
// "%02X%02X%02X%02X-..." (35 characters). Empty when none is found.
std::string FindSmbiosUuid(const uint8_t* table, size_t length, int count);

// An SMBIOS or legacy DMI entry point found in the 64 KiB BIOS window at 0xF0000.
struct SmbiosEntry {
  uint32_t table_address = 0;
  uint32_t table_length = 0;
  int structure_count = 0;
};
// Walks the window in 16-byte steps for a checksummed "_SM_" or "_DMI_"
// entry point; the first one met ends the walk.
bool FindSmbiosEntry(const uint8_t* window, size_t length, SmbiosEntry* entry);

// One network adapter as the identity sees it.
struct AdapterRecord {
  uint32_t index = 0;
  uint32_t type = 0;         // 6 Ethernet, 71 IEEE 802.11
  std::string description;
  uint8_t address[6] = {};
};
constexpr uint32_t kAdapterEthernet = 6;
constexpr uint32_t kAdapterWireless = 71;

// Wired (Ethernet without "Bluetooth" in its description) before wireless
// before any other, the lowest index within a group. False when the list is empty.
bool ChooseAdapter(const std::vector<AdapterRecord>& adapters, uint8_t address[6]);

// The six bytes used without an adapter: the volume serial, least significant
// byte first, then two zeros.
void SerialAsAddress(uint32_t serial, uint8_t address[6]);

// "30" + uuid text + "%08X%08X-%08X%08X" of the processor words (leaf 1 EDX,
// ECX, leaf 3 EDX, ECX) + the address as 12 hex digits.
std::string MachineIdText(const std::string& uuid, const uint32_t cpu_words[4],
                          const uint8_t address[6]);

}  // namespace gc
