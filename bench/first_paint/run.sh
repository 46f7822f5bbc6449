#!/usr/bin/env bash
# First paint under wine64 on a private Xvfb display: time from process start to the first
# painted window of the installer (the shipped one and the benchmark's 130 MB one), of the
# installed uninstaller's confirmation window, and, as the floor, of a plain Win32 window
# (and of one shown by a copy that the first process made and started, the floor of a
# relocating program); plus the bare cost of starting a process. Warm (one unmeasured start each), RUNS measured
# starts (default 10); prints the raw runs and a Markdown table.
#
# Environment: GC_BUILD_DIR (build tree), RUNS, INSTALLER (another build's installer to measure;
# default the tree's win64/installer/gcsetup.exe).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${GC_BUILD_DIR:-$ROOT/build}
RUNS=${RUNS:-10}
WORK=$BUILD/bench-paint
INSTALLER=${INSTALLER:-$BUILD/win64/installer/gcsetup.exe}
cmake --build "$BUILD/win64" --target installer paint_driver install_run_driver >/dev/null
mkdir -p "$WORK"

export BUILD
source "$ROOT/bench/winenv.sh"
trap bench_winenv_stop EXIT
C=$BENCH_PREFIX/drive_c
mkdir -p "$C/gcbench-in"
cp "$INSTALLER" "$C/gcbench-in/gcsetup.exe"
cp "$BUILD/win64/bench/paint_driver.exe" "$C/gcbench-in/"
PAINT=$BUILD/win64/bench/paint_driver.exe
RUN=$BUILD/win64/bench/install_run_driver.exe
RAW=$WORK/runs.txt
: >"$RAW"

measure() {  # name, command line...
  local name=$1 out
  shift
  out=$(bench_wine "$PAINT" "$RUNS" "$@") || { echo "$name: $out" >&2; exit 1; }
  echo "$out" | sed "s/^/$name /" | tee -a "$RAW" >&2
}

for i in $(seq 0 "$RUNS"); do  # the first start warms up
  out=$(bench_wine "$RUN" 'C:\gcbench-in\paint_driver.exe' --noop)
  [ "$i" = 0 ] || echo "noop $out" | tee -a "$RAW" >&2
done
measure hello 'C:\gcbench-in\paint_driver.exe' --hello
measure relocate 'C:\gcbench-in\paint_driver.exe' --relocate
find "$C/users" -maxdepth 6 -type d -name 'paint-relocated-*' -prune -exec rm -rf {} + 2>/dev/null || true
measure installer 'C:\gcbench-in\gcsetup.exe'
if [ -f "$BUILD/bench-install/ours.exe" ]; then
  cp "$BUILD/bench-install/ours.exe" "$C/gcbench-in/big.exe"
  measure big 'C:\gcbench-in\big.exe'
fi
rm -rf "$C/gcbench/paint"
bench_wine "$RUN" 'C:\gcbench-in\gcsetup.exe' /q /D 'C:\gcbench\paint' >&2
measure uninstaller 'C:\gcbench\paint\ZBgame\zembraGC\unins000.exe'
bench_wine "$RUN" 'C:\gcbench\paint\ZBgame\zembraGC\unins000.exe' /q >&2

python3 - "$RAW" "$RUNS" <<'PY'
import re, statistics, sys
raw, runs = sys.argv[1], int(sys.argv[2])
data = {}
for line in open(raw):
    name, rest = line.split(" ", 1)
    if "(warm-up)" in rest or "median_ms" in rest:
        continue
    d = dict(re.findall(r"(\w+)=(\S+)", rest))
    data.setdefault(name, []).append(d)
def cell(name, key):
    v = [float(d[key]) for d in data.get(name, []) if key in d]
    return "%.0f (%.0f–%.0f)" % (statistics.median(v), min(v), max(v)) if v else "–"
print("Warm, %d starts each; milliseconds, median (min–max)." % runs)
print()
print("| Program | Window | Start to visible (ms) | Start to painted (ms) |")
print("|---|---|---|---|")
print("| paint_driver --noop (process start and exit, no window) | – | – | %s |" % cell("noop", "ms"))
for name, label in (("hello", "paint_driver --hello (plain Win32 window, one FillRect)"),
                    ("relocate", "paint_driver --relocate (copies itself to a new temporary folder, the copy paints as --hello)"),
                    ("installer", "gcsetup.exe, shipped installer"), ("big", "gcsetup.exe with the 200 MB benchmark payload"),
                    ("uninstaller", "unins000.exe (shows the confirmation from the install folder; relocates only after 卸载)")):
    if name in data:
        size = data[name][0].get("size", "?")
        print("| %s | %s | %s | %s |" % (label, size, cell(name, "shown_ms"), cell(name, "ms")))
PY
