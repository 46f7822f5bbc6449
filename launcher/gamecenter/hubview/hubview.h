// The game center's main user-interface library (Hubview.dll), loaded at run time.
#pragma once

#include "launcher/gamecenter/hubview/hubview_api.h"

// The main UI object: it creates the game center's windows and ends the thread's message
// loop (PostQuitMessage(0)) when its main window closes.
class CHubview {
 public:
  // First slot, the deleting destructor: destroys the object and its windows; with bit 0 of
  // `flags` set it also frees the object's memory.
  virtual void Destroy(unsigned int flags) = 0;
  // The main window, or null when it could not be created.
  virtual HWND GetMainHWND() const = 0;

 protected:
  ~CHubview() = default;
};

// Creates the main UI object and opens the main window, titled with the product title of the
// registered channel. `client_type` and `product_id` identify the caller; `version` is the
// caller's "FileVersion" text and may be null. Null only when memory runs out.
extern "C" HUBVIEW_API CHubview* __cdecl CreateHubview(int client_type, int product_id, const wchar_t* version);

// The export's type, for GetProcAddress(module, "CreateHubview").
typedef CHubview*(__cdecl* CreateHubviewFunc)(int client_type, int product_id, const wchar_t* version);
