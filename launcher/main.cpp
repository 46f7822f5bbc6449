// zembraGC.exe: the game center's launcher.
#include <windows.h>

#include "launcher/pintora_game_center_app.h"

namespace {
CHPintoraGameCenterApp g_app;
}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous_instance, LPWSTR command_line, int show_mode) {
  CHApp* app = GetApp();
  if (app && app->InitApplication(instance, previous_instance, command_line, show_mode) && app->InitInstance())
    return app->Run();
  return 0;
}
