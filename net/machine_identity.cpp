#include "net/machine_identity.h"

#include <cstdio>
#include <cstring>

namespace gc {
namespace {

// Offset of the first pair of zero bytes at or after `pos`; `length` - 1 or
// beyond when there is none inside the table.
size_t FindDoubleZero(const uint8_t* table, size_t length, size_t pos) {
  while (pos + 1 < length && !(table[pos] == 0 && table[pos + 1] == 0)) ++pos;
  return pos;
}

uint8_t Sum(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

}  // namespace

int CountSmbiosStructures(const uint8_t* table, size_t length) {
  int count = 0;
  size_t pos = 0;
  while (pos < length) {
    if (pos + 1 >= length) break;
    pos += table[pos + 1];
    pos = FindDoubleZero(table, length, pos) + 2;
    ++count;
  }
  return count;
}

std::string FindSmbiosUuid(const uint8_t* table, size_t length, int count) {
  size_t pos = 0;
  for (int i = 0; i < count; ++i) {
    if (pos + 4 > length) break;
    size_t formatted = table[pos + 1];
    if (formatted < 4) break;
    size_t end = FindDoubleZero(table, length, pos + formatted);
    if (end + 1 < length && table[pos] == 1 && formatted > 24) {
      const uint8_t* u = table + pos + 8;
      char text[40];
      snprintf(text, sizeof(text),
               "%02X%02X%02X%02X-%02X%02X%02X%02X-%02X%02X%02X%02X-%02X%02X%02X%02X", u[0], u[1],
               u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9], u[10], u[11], u[12], u[13], u[14],
               u[15]);
      return text;
    }
    pos = end + 2;
  }
  return std::string();
}

bool FindSmbiosEntry(const uint8_t* window, size_t length, SmbiosEntry* entry) {
  for (size_t pos = 0; pos + 16 <= length; pos += 16) {
    const uint8_t* p = window + pos;
    if (pos <= 0xFFE0 && pos + 32 <= length && memcmp(p, "_SM_", 4) == 0) {
      size_t entry_length = p[5];
      if (entry_length < 30 || pos + entry_length > length) return false;
      if (Sum(p, entry_length) != 0 || Sum(p + 16, 15) != 0 || memcmp(p + 16, "_DMI_", 5) != 0) {
        return false;
      }
      entry->table_length = Read16(p + 22);
      entry->table_address = Read32(p + 24);
      entry->structure_count = Read16(p + 28);
      return true;
    }
    if (memcmp(p, "_DMI_", 5) == 0) {
      if (Sum(p, 15) != 0) return false;
      entry->table_length = Read16(p + 6);
      entry->table_address = Read32(p + 8);
      entry->structure_count = Read16(p + 12);
      return true;
    }
  }
  return false;
}

bool ChooseAdapter(const std::vector<AdapterRecord>& adapters, uint8_t address[6]) {
  const AdapterRecord* best[3] = {nullptr, nullptr, nullptr};
  for (const AdapterRecord& adapter : adapters) {
    int group = 2;
    if (adapter.type == kAdapterEthernet &&
        adapter.description.find("Bluetooth") == std::string::npos) {
      group = 0;
    } else if (adapter.type == kAdapterWireless) {
      group = 1;
    }
    if (!best[group] || adapter.index < best[group]->index) best[group] = &adapter;
  }
  for (const AdapterRecord* chosen : best) {
    if (chosen) {
      memcpy(address, chosen->address, 6);
      return true;
    }
  }
  return false;
}

void SerialAsAddress(uint32_t serial, uint8_t address[6]) {
  for (int i = 0; i < 4; ++i) address[i] = static_cast<uint8_t>(serial >> (8 * i));
  address[4] = 0;
  address[5] = 0;
}

std::string MachineIdText(const std::string& uuid, const uint32_t cpu_words[4],
                          const uint8_t address[6]) {
  char cpu[40];
  snprintf(cpu, sizeof(cpu), "%08X%08X-%08X%08X", static_cast<unsigned>(cpu_words[0]),
           static_cast<unsigned>(cpu_words[1]), static_cast<unsigned>(cpu_words[2]),
           static_cast<unsigned>(cpu_words[3]));
  char mac[16];
  snprintf(mac, sizeof(mac), "%02X%02X%02X%02X%02X%02X", address[0], address[1], address[2],
           address[3], address[4], address[5]);
  return "30" + uuid + cpu + mac;
}

}  // namespace gc
