/*
 * Keeps a text together with its style and draws it, with one lock guarding both against use from
 * several threads.
 */
#include "ui/label.h"

#include "ui/draw.h"
#include "ui/resource.h"

UILabel::UILabel() {
  kind_ = kUILabel;
  ignore_for_dragging_ = true;
  style_.format = 37;  // single line, centred both ways
  InitializeCriticalSection(&lock_);
}

UILabel::~UILabel() { DeleteCriticalSection(&lock_); }

bool UILabel::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  if (!resource) return false;
  const JValue* node = resource->Find(path, base);
  if (!node) return true;
  SkinTextStyle style = resource->GetTextStyle("text", node);
  EnterCriticalSection(&lock_);
  // The style is read before the lock is taken, so a painter waits only for this move. It replaces
  // the text too.
  style_ = std::move(style);
  LeaveCriticalSection(&lock_);
  LoadIdAndSize(resource, node, false);  // labels have no id
  return true;
}

void UILabel::Paint(HDC dc, const RECT& rect, const RECT&) {
  EnterCriticalSection(&lock_);
  if (!style_.text.empty()) DrawStyleText(rect, style_.text.c_str(), nullptr, dc, style_);
  LeaveCriticalSection(&lock_);
}

void UILabel::SetText(const wchar_t* text) {
  EnterCriticalSection(&lock_);
  style_.text = text ? text : L"";
  LeaveCriticalSection(&lock_);
  // Requested after the lock is released, so it is not held during the repaint request.
  Invalidate();
}

std::wstring UILabel::GetText() {
  EnterCriticalSection(&lock_);
  // Copied under the lock; a reference could change while the caller reads it.
  std::wstring copy = style_.text;
  LeaveCriticalSection(&lock_);
  return copy;
}
