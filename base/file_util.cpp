#include "base/file_util.h"

#include <shlobj.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "base/scoped_handle.h"

namespace {

constexpr DWORD kReadChunk = 40960;

bool WriteAll(const std::wstring& path, const char* data, size_t size) {
  gc::ScopedFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  while (size > 0) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::string& bytes) { return ReadWholeFile(path, bytes, nullptr); }

bool ReadWholeFile(const std::wstring& path, std::string& bytes, ReadWatcher* watcher) {
  bytes.clear();
  gc::ScopedFile file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  // A file larger than the address space can hold (easily reached by a 32-bit process)
  // is a failed read, not an exception escaping to the caller.
  try {
    if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 &&
        static_cast<unsigned long long>(size.QuadPart) < bytes.max_size()) {
      bytes.reserve(static_cast<size_t>(size.QuadPart));
    }
    std::vector<char> chunk(kReadChunk);
    for (;;) {
      DWORD got = 0;
      if (!::ReadFile(file.get(), chunk.data(), kReadChunk, &got, nullptr)) return false;
      if (got == 0) return true;
      if (watcher && bytes.size() + got > bytes.capacity()) watcher->Moving();
      bytes.append(chunk.data(), got);
      if (watcher) watcher->Read(bytes);
    }
  } catch (const std::exception&) {
    bytes.clear();
    bytes.shrink_to_fit();
    return false;
  }
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  return WriteAll(path, bytes.data(), bytes.size());
}

bool WriteFileRange(const std::wstring& path, size_t offset, const std::string& bytes, size_t count) {
  size_t start = std::min(offset, bytes.size());
  size_t n = std::min(count, bytes.size() - start);
  return WriteAll(path, bytes.data() + start, n);
}

bool FileExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool CreateFolderTree(const std::wstring& path) {
  // Most calls make one folder in a parent that exists, or find the folder there: one
  // plain call then instead of the shell's walk over every parent. Only absolute paths,
  // as the shell takes no others.
  const bool absolute = (path.size() > 2 && path[1] == L':' && path[2] == L'\\') || path.compare(0, 2, L"\\\\") == 0;
  if (absolute) {
    if (::CreateDirectoryW(path.c_str(), nullptr)) return true;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  }
  int r = ::SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
  return r == ERROR_SUCCESS || r == ERROR_ALREADY_EXISTS;
}

std::wstring GetModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH * 2);
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::wstring();
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    if (buffer.size() >= 32768) return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
}

bool LoadResourceBytes(HMODULE module, const wchar_t* typeName, int id, std::string& bytes) {
  bytes.clear();
  if (!module) module = ::GetModuleHandleW(nullptr);
  HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), typeName);
  if (!info) return false;
  DWORD size = ::SizeofResource(module, info);
  HGLOBAL loaded = ::LoadResource(module, info);
  if (!loaded) return false;
  const void* data = ::LockResource(loaded);
  if (data && size) bytes.assign(static_cast<const char*>(data), size);
  ::FreeResource(loaded);  // a no-op on Win32, kept for symmetry with the load
  return !bytes.empty();
}
