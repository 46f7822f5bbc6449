// The deletion floor of an uninstall: removes a folder tree with nothing but DeleteFileW
// and RemoveDirectoryW, the files spread over <threads> threads, with no record, no checks
// for links, no process, shortcut or registry work. What any uninstaller that deletes file
// by file through the same system calls pays at least.
// Usage: delete_floor <folder> <threads>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

void List(const std::wstring& folder, std::vector<std::wstring>* files, std::vector<std::wstring>* folders) {
  folders->push_back(folder);
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (!std::wcscmp(data.cFileName, L".") || !std::wcscmp(data.cFileName, L"..")) continue;
    const std::wstring path = folder + L"\\" + data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) List(path, files, folders);
    else files->push_back(path);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: delete_floor <folder> <threads>\n");
    return 2;
  }
  const unsigned threads = static_cast<unsigned>(std::wcstoul(argv[2], nullptr, 10));
  std::vector<std::wstring> files, folders;
  List(argv[1], &files, &folders);
  std::atomic<size_t> next{0}, failed{0};
  auto work = [&] {
    for (size_t i = next++; i < files.size(); i = next++)
      if (!::DeleteFileW(files[i].c_str())) ++failed;
  };
  std::vector<std::thread> helpers;
  for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    if (!::RemoveDirectoryW(it->c_str())) ++failed;
  // Silent on success: the driver's own line is the measurement.
  if (failed.load() == 0) return 0;
  std::fprintf(stderr, "delete_floor: %zu of %zu files and %zu folders not removed\n", failed.load(), files.size(),
               folders.size());
  return 1;
}
