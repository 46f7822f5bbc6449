// Export switch of the game center's services library (Dovrel.dll).
#pragma once

#ifdef DOVREL_BUILD
#define DOVREL_API __declspec(dllexport)
#else
#define DOVREL_API __declspec(dllimport)
#endif
