#!/usr/bin/env bash
# Main job: set up, build everything, make the installer, then use it under Xvfb as a person
# would (scripts/drive_setup.py): the options and the expanded options, the install with its
# progress and success windows, "立即体验" starting the game center (its window appears and is
# closed), then the installed uninstaller: confirmation, uninstall, the finished window with
# its feedback form, "完成". Each step is photographed into build/run/. The feedback travels
# through the user's proxy setting to the loopback statistics stand-in. Exits non-zero when a
# step fails, naming it.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD=${GC_BUILD_DIR:-$ROOT/build}
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh"
cmake --build "$BUILD/win64" --target installer
source "$ROOT/scripts/winenv.sh"
RUN_DIR="$BUILD/run"
SERVERS="$BUILD/run-servers"
trap 'bash "$ROOT/tools/testserver/ctl.sh" stop "$SERVERS" || true; gc_winenv_stop' EXIT

rm -rf "$RUN_DIR" && mkdir -p "$RUN_DIR"
bash "$ROOT/tools/testserver/ctl.sh" start "$SERVERS"

stat_host=$(sed -n 's/^GC_STAT_HOST:STRING=//p' "$BUILD/win64/CMakeCache.txt")
# A fresh start: no earlier install of the product in this prefix.
/usr/lib/wine/wine64 reg delete 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\PintoraGC' /f >/dev/null 2>&1 || true
/usr/lib/wine/wine64 reg delete 'HKCU\SOFTWARE\Corvale\PintoraGC' /f >/dev/null 2>&1 || true

set +e
/usr/bin/python3 "$ROOT/scripts/drive_setup.py" --installer "$BUILD/win64/installer/gcsetup.exe" \
  --shots "$RUN_DIR" --servers "$SERVERS" --stat-host "$stat_host"
rc=$?
set -e
echo "run: photographs in $RUN_DIR"
exit $rc
