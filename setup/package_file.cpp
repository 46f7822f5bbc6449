#include "setup/package_file.h"

#include <new>
#include <vector>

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

bool FileSource::ReadAll(std::string& bytes, ReadWatcher* watcher) {
  constexpr DWORD kChunk = 40960;
  bytes.clear();
  if (!file_) return false;
  // A file larger than the address space can hold (easily reached by a 32-bit process)
  // is a failed read, never an exception out of the install.
  try {
    const uint64_t size = Size();
    if (size > 0 && size < bytes.max_size()) bytes.reserve(static_cast<size_t>(size));
    std::vector<char> chunk(kChunk);
    for (uint64_t offset = 0;;) {
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(offset);
      position.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD got = 0;
      if (!::ReadFile(file_.get(), chunk.data(), kChunk, &got, &position)) {
        if (::GetLastError() == ERROR_HANDLE_EOF) return true;
        return false;
      }
      if (got == 0) return true;
      if (watcher && bytes.size() + got > bytes.capacity()) watcher->Moving();
      bytes.append(chunk.data(), got);
      offset += got;
      if (watcher) watcher->Read(bytes);
    }
  } catch (const std::exception&) {
    if (watcher) watcher->Moving();
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
  }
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
