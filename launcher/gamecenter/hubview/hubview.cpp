#include "launcher/gamecenter/hubview/hubview.h"

#include <new>

#include "launcher/gamecenter/hubview/hub_window.h"

extern "C" CHubview* __cdecl CreateHubview(int client_type, int product_id, const wchar_t* version) {
  auto* hub = new (std::nothrow) CHubWindow(client_type, product_id, version);
  // Without a window nothing could ever end the caller's message loop: end it now.
  if (!hub || !hub->Open()) ::PostQuitMessage(0);
  return hub;
}
