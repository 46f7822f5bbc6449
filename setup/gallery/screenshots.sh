#!/usr/bin/env bash
# Photographs every window of the setup program from the compiled-in skin pack:
# runs gcgallery for each view under the build's Xvfb/Wine session and crops the
# window out of a root-window capture into docs/screenshots/<view>.png.
# Usage: GC_BUILD_DIR=... bash setup/gallery/screenshots.sh [view ...]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
export BUILD=${GC_BUILD_DIR:-$ROOT/build}
EXE=$BUILD/win64/setup/gallery/gcgallery.exe
OUT=$ROOT/docs/screenshots
mkdir -p "$OUT"
source "$ROOT/scripts/winenv.sh"
trap gc_winenv_stop EXIT
# view width height (the feedback form hangs below the uninstall-finished window)
VIEWS=(
  "MainWindow 610 430" "MainWindowExpanded 610 630" "UninstallWindow 656 304"
  "InstallProcessWnd 610 430" "ProcessWindow 656 304" "InstallSuccessWnd 610 430"
  "InstallSuccessWndOffers 610 430"
  "InstallFailWnd 610 430" "UninstalledWindow 656 460" "FloatWnd 642 240"
)
for entry in "${VIEWS[@]}"; do
  read -r view w h <<<"$entry"
  if [ $# -gt 0 ] && [[ " $* " != *" $view "* ]]; then continue; fi
  "$ROOT/scripts/wine-run.sh" "$EXE" --at 20 20 "$view" >/dev/null 2>&1 &
  pid=$!
  sleep "${GC_SHOT_WAIT:-6}"
  /usr/bin/import -display "$DISPLAY" -window root -crop "${w}x${h}+20+20" +repage "$OUT/$view.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$OUT/$view.png"
done
