// What a screen reader sees of a skinned window: its windowless controls as the simple
// children of the window's client object (WM_GETOBJECT answered with IAccessible).
// oleacc.dll is loaded when the first client asks, from the system folder only.
#pragma once

#include <windows.h>

class UIObject;

namespace gc {

// The answer to WM_GETOBJECT for `host`'s window: an LRESULT for the client object, or 0
// (the system's default answer) for any other object id or when oleacc is missing.
LRESULT AnswerGetObject(UIObject* host, WPARAM wParam, LPARAM lParam);

}  // namespace gc
