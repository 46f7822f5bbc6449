// Reads the game center's resource data file ("res.data") and serves its named texts.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "launcher/gamecenter/vistrel/vistrel_api.h"

class VISTREL_API CXFileLoader {
 public:
  // The process-wide loader.
  static CXFileLoader& GetSingleton();

  // Remembers the file; with `load_now` non-zero it is read at once, otherwise at the first
  // lookup. A non-zero `key` means each byte of the file is XOR-ed with its low byte.
  // Returns whether the file was read (always true when loading is deferred).
  bool Init(const wchar_t* path, int load_now, int key);
  // The text stored under `name`, or `fallback` when the file or the entry is missing.
  std::wstring GetText(const char* name, const wchar_t* fallback) const;
  // Whether the file has been read successfully.
  bool IsLoaded() const;

 private:
  CXFileLoader();
  ~CXFileLoader();
  CXFileLoader(const CXFileLoader&) = delete;
  CXFileLoader& operator=(const CXFileLoader&) = delete;
  bool Load() const;

  struct Data;
  std::unique_ptr<Data> data_;
};
