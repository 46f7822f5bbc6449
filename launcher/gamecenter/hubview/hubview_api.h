// Export switch of the game center's main UI library (Hubview.dll).
#pragma once

#include <windows.h>

#ifdef HUBVIEW_BUILD
#define HUBVIEW_API __declspec(dllexport)
#else
#define HUBVIEW_API __declspec(dllimport)
#endif
