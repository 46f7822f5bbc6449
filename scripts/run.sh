#!/usr/bin/env bash
# Main job: set up, build everything, then run the game center's launcher from the built
# payload under Wine, as the shipped package registers it (channel 30010), photograph its
# window and close it the way a user would. Exits with the launcher's exit code.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD=${GC_BUILD_DIR:-$ROOT/build}
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh"
source "$ROOT/scripts/winenv.sh"
trap gc_winenv_stop EXIT

RUN_DIR="$BUILD/run"
rm -rf "$RUN_DIR" && mkdir -p "$RUN_DIR"
cp -r "$BUILD/win64/payload" "$RUN_DIR/zembraGC"
/usr/lib/wine/wine64 reg add 'HKCU\SOFTWARE\Corvale\PintoraGC' /v Channel /t REG_DWORD /d 30010 /f >/dev/null 2>&1

"$ROOT/scripts/wine-run.sh" "$RUN_DIR/zembraGC/zembraGC.exe" &
pid=$!
title="Sorvu手游模拟器"
for _ in $(seq 60); do
  if xdotool search --name "$title" >/dev/null 2>&1; then break; fi
  sleep 0.5
done
if ! xdotool search --name "$title" >/dev/null 2>&1; then
  echo "run: the launcher's window \"$title\" did not appear" >&2
  kill "$pid" 2>/dev/null || true
  exit 1
fi
sleep 2
/usr/bin/import -display "$DISPLAY" -window root "$RUN_DIR/launcher.png"
echo "run: launcher window \"$title\" is up; screenshot in $RUN_DIR/launcher.png"
# taskkill without /f asks the window to close (WM_CLOSE), like the user's close button.
/usr/lib/wine/wine64 taskkill /im zembraGC.exe >/dev/null 2>&1 || true
set +e
wait "$pid"
rc=$?
set -e
echo "run: zembraGC.exe exited with code $rc"
exit $rc
