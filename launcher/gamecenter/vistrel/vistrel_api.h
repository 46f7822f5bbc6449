// Export switch of the game center's UI framework library (Vistrel.dll).
#pragma once

#ifdef VISTREL_BUILD
#define VISTREL_API __declspec(dllexport)
#else
#define VISTREL_API __declspec(dllimport)
#endif
