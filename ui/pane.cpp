/*
 * Reads one background style from the skin and draws it over the pane's rectangle; when the skin
 * has no such node, loading still succeeds and changes nothing.
 */
#include "ui/pane.h"

#include "ui/draw.h"
#include "ui/resource.h"

UIPane::UIPane() { kind_ = kUIPane; }

bool UIPane::LoadSkin(IResource* resource, const char* path, const JValue* base) {
  if (!resource) return false;
  const JValue* node = resource->Find(path, base);
  if (!node) return true;
  LoadIdAndSize(resource, node, true);
  background_ = resource->GetStyle("bkgnd", node);
  return true;
}

void UIPane::Paint(HDC dc, const RECT& rect, const RECT&) { DrawStyle(rect, background_, dc); }
