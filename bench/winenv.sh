# Sourced by the benchmark scripts: a dedicated Wine prefix (BENCH_PREFIX, default
# $BUILD/bench-prefix) shared by every peer of a run, a private Xvfb display and one
# persistent wineserver. Needs BUILD; defines bench_wine (runs a program in the prefix)
# and bench_winenv_stop.
BENCH_PREFIX=${BENCH_PREFIX:-$BUILD/bench-prefix}
mkdir -p "$BUILD/tmp"
export TMPDIR="$BUILD/tmp"
export WINEPREFIX="$BENCH_PREFIX" WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine64
unset WINEARCH
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
"$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-prefix.sh" "$BENCH_PREFIX" >&2
n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n+1)); done
Xvfb ":$n" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
BENCH_XVFB_PID=$!
export DISPLAY=":$n"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
wineserver -p
/usr/lib/wine/wine64 cmd /c exit >/dev/null 2>&1 || true  # start the helper services once
# Output goes through a file: Wine's lingering helpers would hold a pipe open.
bench_wine() {
  local out rc
  out=$(mktemp "$TMPDIR/bench-wine.XXXXXX")
  /usr/lib/wine/wine64 "$@" >"$out" 2>&1 </dev/null && rc=0 || rc=$?
  tr -d '\r' <"$out"
  rm -f "$out"
  return $rc
}
bench_winenv_stop() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$BENCH_XVFB_PID" 2>/dev/null || true
}
