# Sourced: a private Xvfb display and one persistent wineserver for a build tree's prefix
# (GC_WINENV_PREFIX names another prefix, as the benchmarks do). Needs BUILD set; defines
# gc_winenv_stop (call it on exit).
mkdir -p "$BUILD/tmp"
export TMPDIR="$BUILD/tmp"
export GC_WINEPREFIX="${GC_WINENV_PREFIX:-$BUILD/win64/wineprefix}"
export WINEPREFIX="$GC_WINEPREFIX" WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine64
unset WINEARCH
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
"$(dirname "${BASH_SOURCE[0]}")/wine-prefix.sh" "$GC_WINEPREFIX" >&2
if [ -z "${GC_KEEP_DISPLAY:-}" ]; then
  n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n+1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
  GC_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi
wineserver -p
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 || true  # start the helper services once
gc_winenv_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${GC_XVFB_PID:-}" ]; then kill "$GC_XVFB_PID" 2>/dev/null || true; fi
}
