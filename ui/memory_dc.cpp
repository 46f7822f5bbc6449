/*
 * Creates a memory context on demand and tracks the objects its selections displace.
 */
#include "ui/memory_dc.h"

namespace gc {

bool MemoryDc::Create() {
  if (!dc_) dc_.reset(::CreateCompatibleDC(nullptr));
  return dc_.valid();
}

void MemoryDc::Reset() {
  if (!dc_) return;
  UseBitmap(nullptr);
  UseFont(nullptr);
  dc_.reset();
}

void MemoryDc::Select(HGDIOBJ object, HGDIOBJ* original) {
  if (!dc_) return;
  if (!object) {
    if (*original) ::SelectObject(dc_.get(), *original);
    *original = nullptr;
    return;
  }
  HGDIOBJ replaced = ::SelectObject(dc_.get(), object);
  // Only the first replaced object is the context's default; later ones are the caller's.
  if (!*original) *original = replaced;
}

}  // namespace gc
