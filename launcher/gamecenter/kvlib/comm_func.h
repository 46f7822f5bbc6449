// Product-wide facts the game center's modules share.
#pragma once

#include "launcher/gamecenter/kvlib/kvlib_api.h"

class KVLIB_API CCommFunc {
 public:
  // The distribution channel registered by the installer (HKCU\SOFTWARE\Corvale\PintoraGC,
  // REG_DWORD "Channel"). When it is missing or 0: `fallback`, and for -1 the default 30001.
  static int GetChannelID(int fallback);
};
