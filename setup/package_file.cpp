#include "setup/package_file.h"

namespace gc {

FileSource::FileSource(const std::wstring& path)
    : file_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}

uint64_t FileSource::Size() const {
  LARGE_INTEGER size{};
  if (!file_ || !::GetFileSizeEx(file_.get(), &size)) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

bool FileSource::ReadAt(uint64_t offset, void* out, size_t count) {
  if (!file_) return false;
  char* at = static_cast<char*>(out);
  while (count) {
    DWORD chunk = count > 0x100000 ? 0x100000 : static_cast<DWORD>(count);
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!::ReadFile(file_.get(), at, chunk, &read, &position) || read == 0) return false;
    at += read;
    offset += read;
    count -= read;
  }
  return true;
}

FileSource& OwnFile() {
  static FileSource own(GetModulePath());
  return own;
}

}  // namespace gc

bool ReadPackageBlock(const std::wstring& path, gc::PackageBlock* block) {
  gc::FileSource source(path);
  if (!source.valid()) return false;
  return gc::ReadPackageBlockFrom(source, block);
}
