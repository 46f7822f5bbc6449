# Sourced by the benchmark scripts: a dedicated Wine prefix (BENCH_PREFIX, default
# $BUILD/bench-prefix) shared by every peer of a run, a private Xvfb display and one
# persistent wineserver. Needs BUILD; defines bench_wine (runs a program in the prefix)
# and bench_winenv_stop.
BENCH_PREFIX=${BENCH_PREFIX:-$BUILD/bench-prefix}
GC_WINENV_PREFIX=$BENCH_PREFIX source "$(dirname "${BASH_SOURCE[0]}")/../scripts/winenv.sh"
# Output goes through a file: Wine's lingering helpers would hold a pipe open.
bench_wine() {
  local out rc
  out=$(mktemp "$TMPDIR/bench-wine.XXXXXX")
  /usr/lib/wine/wine64 "$@" >"$out" 2>&1 </dev/null && rc=0 || rc=$?
  tr -d '\r' <"$out"
  rm -f "$out"
  return $rc
}
bench_winenv_stop() { gc_winenv_stop; }
