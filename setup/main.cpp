// gcsetup.exe: the game center's installer and, as unins000.exe, its uninstaller.
#include <windows.h>

#include "setup/install_log.h"
#include "setup/dll_search.h"
#include "setup/nexsetup_app.h"

namespace {
CHNexsetupApp g_app;
}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  // Before any delay-loaded DLL, COM server or shell extension can be pulled in.
  gc::RestrictDllSearchToSystem32();
  g_app.PrepareStartup();
  CHApp* app = GetApp();
  if (!app->InitApplication(instance, previous, commandLine, show)) return 0;
  if (!app->InitInstance()) return 0;
  int code = app->Run();
  app->ExitInstance();
  gc::LogExit(code, L"the program ends");
  return code;
}
