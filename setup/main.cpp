// gcsetup.exe: the game center's installer and, as unins000.exe, its uninstaller.
#include <windows.h>

#include "setup/install_log.h"
#include "setup/dll_search.h"
#include "setup/nexsetup_app.h"
#include "setup/quiet_run.h"

namespace {
CHNexsetupApp g_app;
}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  // Before any delay-loaded DLL, COM server or shell extension can be pulled in.
  gc::RestrictDllSearchToSystem32();
  g_app.PrepareStartup();
  // Quiet mode never shows anything: its work starts here, without the window machinery.
  const StartupSettings settings = gc::WithCommandLine(g_app.GetEarlySettings());
  if (settings.quiet) {
    const gc::QuietResult result = gc::RunQuietSetup(settings);
    gc::LogExit(result.code, result.why);
    return result.code;
  }
  CHApp* app = GetApp();
  if (!app->InitApplication(instance, previous, commandLine, show)) return 0;
  if (!app->InitInstance()) return 0;
  int code = app->Run();
  app->ExitInstance();
  gc::LogExit(code, L"the program ends");
  return code;
}
