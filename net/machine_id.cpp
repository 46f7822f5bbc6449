#include "net/machine_id.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <cpuid.h>

#include <vector>

#include "base/md5.h"
#include "base/scoped_handle.h"
#include "net/machine_identity.h"

namespace {

constexpr DWORD kRsmb = 0x52534D42;  // 'RSMB'
constexpr size_t kBiosWindow = 0x10000;
constexpr ULONG kBiosWindowBase = 0xF0000;

std::string UuidFromFirmwareTable() {
  typedef UINT(WINAPI * GetTableFn)(DWORD, DWORD, PVOID, DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto get_table = kernel ? reinterpret_cast<GetTableFn>(
                                reinterpret_cast<void*>(GetProcAddress(kernel, "GetSystemFirmwareTable")))
                          : nullptr;
  if (!get_table) return std::string();
  UINT size = get_table(kRsmb, 0, nullptr, 0);
  if (size == 0) return std::string();
  std::vector<uint8_t> buffer(size);
  UINT got = get_table(kRsmb, 0, buffer.data(), size);
  if (got < 8 || got > size) return std::string();
  uint32_t table_length = buffer[4] | (buffer[5] << 8) | (buffer[6] << 16) | (uint32_t(buffer[7]) << 24);
  if (table_length > got - 8) table_length = got - 8;
  const uint8_t* table = buffer.data() + 8;
  int count = gc::CountSmbiosStructures(table, table_length);
  return gc::FindSmbiosUuid(table, table_length, count);
}

// Pre-5.2 systems: copy physical memory through the \Device\PhysicalMemory section.
struct NtApi {
  struct UnicodeString {
    USHORT Length;
    USHORT MaximumLength;
    PWSTR Buffer;
  };
  struct ObjectAttributes {
    ULONG Length;
    HANDLE RootDirectory;
    UnicodeString* ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
  };
  typedef LONG(WINAPI* OpenSectionFn)(HANDLE*, ACCESS_MASK, ObjectAttributes*);
  typedef LONG(WINAPI* MapViewFn)(HANDLE, HANDLE, PVOID*, ULONG_PTR, SIZE_T, LARGE_INTEGER*,
                                  SIZE_T*, DWORD, ULONG, ULONG);
  typedef LONG(WINAPI* UnmapViewFn)(HANDLE, PVOID);
  typedef VOID(WINAPI* InitStringFn)(UnicodeString*, PCWSTR);
  OpenSectionFn open_section = nullptr;
  MapViewFn map_view = nullptr;
  UnmapViewFn unmap_view = nullptr;
  InitStringFn init_string = nullptr;
  gc::ScopedKernelHandle section;

  bool Load() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return false;
    open_section = reinterpret_cast<OpenSectionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtOpenSection")));
    map_view = reinterpret_cast<MapViewFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtMapViewOfSection")));
    unmap_view = reinterpret_cast<UnmapViewFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtUnmapViewOfSection")));
    init_string = reinterpret_cast<InitStringFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlInitUnicodeString")));
    if (!open_section || !map_view || !unmap_view || !init_string) return false;
    UnicodeString name;
    init_string(&name, L"\\device\\physicalmemory");
    ObjectAttributes attributes = {sizeof(attributes), nullptr, &name, 0x40 /* OBJ_CASE_INSENSITIVE */,
                                   nullptr, nullptr};
    return open_section(section.put(), SECTION_MAP_READ, &attributes) >= 0;
  }
  // Copies `size` bytes of physical memory at `address`.
  bool Copy(ULONG address, size_t size, std::vector<uint8_t>* out) {
    PVOID view = nullptr;
    SIZE_T view_size = size;
    LARGE_INTEGER offset;
    offset.QuadPart = address;
    if (map_view(section.get(), GetCurrentProcess(), &view, 0, size, &offset, &view_size, 1 /* ViewShare */,
                 0, PAGE_READONLY) < 0) {
      return false;
    }
    // The view starts at the page boundary below the address asked for.
    size_t skip = static_cast<size_t>(address - offset.QuadPart);
    bool ok = view_size >= skip + size;
    if (ok) {
      const uint8_t* base = static_cast<const uint8_t*>(view) + skip;
      out->assign(base, base + size);
    }
    unmap_view(GetCurrentProcess(), view);
    return ok;
  }
};

std::string UuidFromPhysicalMemory() {
  NtApi nt;
  if (!nt.Load()) return std::string();
  std::vector<uint8_t> window;
  if (!nt.Copy(kBiosWindowBase, kBiosWindow, &window)) return std::string();
  gc::SmbiosEntry entry;
  if (!gc::FindSmbiosEntry(window.data(), window.size(), &entry)) return std::string();
  std::vector<uint8_t> table;
  if (entry.table_length == 0 || !nt.Copy(entry.table_address, entry.table_length, &table)) {
    return std::string();
  }
  return gc::FindSmbiosUuid(table.data(), table.size(), entry.structure_count);
}

std::string SmbiosUuid() {
  OSVERSIONINFOW version = {sizeof(version)};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&version)) return std::string();
#pragma GCC diagnostic pop
  if (version.dwPlatformId != VER_PLATFORM_WIN32_NT) return std::string();
  if (version.dwMajorVersion > 5 || version.dwMinorVersion > 1) return UuidFromFirmwareTable();
  return UuidFromPhysicalMemory();
}

void ProcessorWords(uint32_t words[4]) {
  unsigned a, b, c, d;
  __cpuid_count(1, 0, a, b, c, d);
  words[0] = d;
  words[1] = c;
  __cpuid(3, a, b, c, d);
  words[2] = d;
  words[3] = c;
}

void AdapterAddress(uint8_t address[6]) {
  ULONG size = sizeof(IP_ADAPTER_INFO);
  std::vector<uint8_t> buffer(size);
  ULONG result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  if (result == ERROR_BUFFER_OVERFLOW) {
    buffer.resize(size);
    result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
  }
  std::vector<gc::AdapterRecord> adapters;
  if (result == NO_ERROR) {
    for (auto* info = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); info; info = info->Next) {
      gc::AdapterRecord record;
      record.index = info->Index;
      record.type = info->Type;
      record.description = info->Description;
      memcpy(record.address, info->Address, 6);
      adapters.push_back(record);
    }
  }
  if (gc::ChooseAdapter(adapters, address)) return;
  DWORD serial = 0;
  if (!GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) serial = 0;
  gc::SerialAsAddress(serial, address);
}

std::wstring ComputeMachineId() {
  uint32_t cpu[4];
  ProcessorWords(cpu);
  uint8_t address[6];
  AdapterAddress(address);
  std::string text = gc::MachineIdText(SmbiosUuid(), cpu, address);
  std::string hex = Md5Hex(text.data(), text.size());
  return std::wstring(hex.begin(), hex.end());
}

}  // namespace

std::wstring GetMachineId() {
  // A function-local static is initialised once, other threads wait for it.
  static const std::wstring id = ComputeMachineId();
  return id;
}
