#include "launcher/gamecenter/vistrel/x_file_loader.h"

#include <map>
#include <string>

#include "base/scoped_handle.h"
#include "launcher/gamecenter/common/res_data.h"

struct CXFileLoader::Data {
  std::wstring path;
  unsigned char key = 0;
  bool tried = false;
  bool loaded = false;
  std::map<std::string, std::string> entries;
};

namespace {

constexpr DWORD kMaxFileSize = 16 * 1024 * 1024;

std::wstring Utf8ToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

}  // namespace

CXFileLoader& CXFileLoader::GetSingleton() {
  static CXFileLoader loader;
  return loader;
}

CXFileLoader::CXFileLoader() : data_(std::make_unique<Data>()) {}
CXFileLoader::~CXFileLoader() = default;

bool CXFileLoader::Init(const wchar_t* path, int load_now, int key) {
  data_->path = path ? path : L"";
  data_->key = static_cast<unsigned char>(key & 0xFF);
  data_->tried = false;
  data_->loaded = false;
  data_->entries.clear();
  return load_now ? Load() : true;
}

bool CXFileLoader::Load() const {
  if (data_->tried) return data_->loaded;
  data_->tried = true;
  if (data_->path.empty()) return false;
  gc::ScopedFile file(::CreateFileW(data_->path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxFileSize) return false;
  std::string text(static_cast<size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!text.empty() && (!::ReadFile(file.get(), &text[0], static_cast<DWORD>(text.size()), &read, nullptr) ||
                        read != text.size()))
    return false;
  if (data_->key)
    for (char& c : text) c = static_cast<char>(c ^ data_->key);
  data_->entries = gc::ParseResData(text);
  data_->loaded = true;
  return true;
}

std::wstring CXFileLoader::GetText(const char* name, const wchar_t* fallback) const {
  std::wstring missing = fallback ? fallback : L"";
  if (!name || !Load()) return missing;
  auto it = data_->entries.find(name);
  return it == data_->entries.end() ? missing : Utf8ToWide(it->second);
}

bool CXFileLoader::IsLoaded() const { return data_->loaded; }
