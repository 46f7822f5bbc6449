// Export switch of the game center's utility library (KvLib.dll).
#pragma once

#ifdef KVLIB_BUILD
#define KVLIB_API __declspec(dllexport)
#else
#define KVLIB_API __declspec(dllimport)
#endif
