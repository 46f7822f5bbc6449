#!/usr/bin/env bash
# Quiet install and uninstall of one payload, ours against NSIS, under wine64 in one
# dedicated prefix, several rounds in alternating order; native unzip and rm as the floor.
# Prints the raw runs and a Markdown table (median and min–max of each figure).
#
# Environment: GC_BUILD_DIR (build tree; the targets below are built in it), PAYLOAD (default
# /work/bench-payload, generated with make_payload.py and PAYLOAD_ARGS when missing), ROUNDS
# (default 5), PEERS (default "ours nsis unzip"), KEEP_INSTALLERS=1 (reuse the installers of
# the previous run in $GC_BUILD_DIR/bench-install), IMAGE (the gcsetup.exe to pack; default
# the win64 tree's), DESKTOP=kept (a program that holds Wine's desktop runs through all rounds,
# as a Windows session's desktop does: no peer starts it or waits for it to go).
#
# The 1.2 GiB incompressible payload, ours alone (the memory figures):
#   PAYLOAD=/work/bench-payload-large PAYLOAD_ARGS="--large 1.2" PEERS=ours ROUNDS=3 bash bench/install/run.sh
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${GC_BUILD_DIR:-$ROOT/build}
PAYLOAD=${PAYLOAD:-/work/bench-payload}
ROUNDS=${ROUNDS:-5}
PEERS=${PEERS:-ours nsis unzip window bare}
PAYLOAD_ARGS=${PAYLOAD_ARGS:-}
has_peer() { case " $PEERS " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
WORK=$BUILD/bench-install
DRIVER=$BUILD/win64/bench/install_run_driver.exe
GCPACK=$BUILD/native/tools/gcpack/gcpack
IMAGE=${IMAGE:-$BUILD/win64/setup/gcsetup.exe}  # another build of the program, e.g. a baseline

cmake --build "$BUILD/native" --target gcpack >/dev/null
cmake --build "$BUILD/win64" --target gcsetup install_run_driver paint_driver delete_floor >/dev/null
# shellcheck disable=SC2086  # PAYLOAD_ARGS are separate arguments
[ -d "$PAYLOAD" ] || python3 "$ROOT/bench/install/make_payload.py" "$PAYLOAD" $PAYLOAD_ARGS
PAYLOAD_FILES=$(find "$PAYLOAD" -type f | wc -l)
PAYLOAD_BYTES=$(find "$PAYLOAD" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')

mkdir -p "$WORK"
if [ -z "${KEEP_INSTALLERS:-}" ] || [ ! -f "$WORK/ours.exe" ]; then
  # The synthetic payload has no game center program for "lastrun" and the shortcuts to name.
  "$GCPACK" --image "$IMAGE" --folder "$PAYLOAD" --allow-missing-files --output "$WORK/ours.exe" >&2
fi
if has_peer nsis && { [ -z "${KEEP_INSTALLERS:-}" ] || [ ! -f "$WORK/nsis.exe" ]; }; then
  makensis -V2 -DPAYLOAD="$PAYLOAD" -DOUTFILE="$WORK/nsis.exe" "$ROOT/bench/install/peer.nsi" >&2
fi
OURS_SIZE=$(stat -c %s "$WORK/ours.exe")
NSIS_SIZE=0
has_peer nsis && NSIS_SIZE=$(stat -c %s "$WORK/nsis.exe")

export BUILD
source "$ROOT/bench/winenv.sh"
trap bench_winenv_stop EXIT
C=$BENCH_PREFIX/drive_c
mkdir -p "$C/gcbench-in"
cp "$WORK/ours.exe" "$C/gcbench-in/"
cp "$BUILD/win64/bench/paint_driver.exe" "$BUILD/win64/bench/delete_floor.exe" "$C/gcbench-in/"
if [ "${DESKTOP:-}" = kept ]; then
  # Outside every driver's job: Wine's desktop process, started for this holder, is no peer's.
  /usr/lib/wine/wine64 'C:\gcbench-in\paint_driver.exe' --hold >/dev/null 2>&1 </dev/null &
  for _ in $(seq 100); do pgrep -f 'explorer.exe /desktop' >/dev/null && break; sleep 0.1; done
  pgrep -f 'explorer.exe /desktop' >/dev/null || { echo "DESKTOP=kept: Wine's desktop did not start" >&2; exit 1; }
  sleep 1  # the holder has its desktop before the first round
fi
if has_peer nsis; then
  cp "$WORK/nsis.exe" "$C/gcbench-in/"
  bench_wine "$DRIVER" 'C:\gcbench-in\nsis.exe' /S >/dev/null 2>&1 || true  # warm the file cache
fi
rm -rf "$C/gcbench"

RAW=$WORK/runs.txt
: >"$RAW"
run() {  # peer, step, command line...
  local peer=$1 step=$2 out
  shift 2
  out=$(bench_wine "$DRIVER" "$@") || true  # a failed run is reported below, not dropped by set -e
  case "$out" in *"exit=0 "*) ;; *) echo "$peer $step failed: $out" >&2; exit 1 ;; esac
  echo "$peer $step $out load=$(cut -d' ' -f1 /proc/loadavg)" | tee -a "$RAW" >&2
}
files_in() { find "$1" -type f 2>/dev/null | wc -l; }
expect() {  # what, got, wanted
  if [ "$2" != "$3" ]; then echo "$1: $2, expected $3" >&2; exit 1; fi
}

peer_nsis() {
  local dir=$C/gcbench/nsis
  run nsis install 'C:\gcbench-in\nsis.exe' /S '/D=C:\gcbench\nsis'
  expect "nsis installed files" "$(files_in "$dir")" $((PAYLOAD_FILES + 1))
  [ "$1" = 1 ] && diff -r --exclude=uninst.exe "$PAYLOAD" "$dir" >&2
  # _?= keeps the uninstaller in place, so the timing holds the uninstall itself.
  run nsis uninstall 'C:\gcbench\nsis\uninst.exe' /S '_?=C:\gcbench\nsis'
  expect "nsis files left" "$(files_in "$dir")" 1
  rm -rf "$dir"
}
peer_ours() {
  local dir=$C/gcbench/ours/ZBgame/zembraGC
  run ours install 'C:\gcbench-in\ours.exe' /q /D 'C:\gcbench\ours'
  expect "ours installed files" "$(files_in "$dir")" $((PAYLOAD_FILES + 1))
  [ "$1" = 1 ] && diff -r --exclude=unins000.exe "$PAYLOAD" "$dir" >&2
  # unins000.exe relocates to the temporary folder; the driver follows the copy.
  run ours uninstall 'C:\gcbench\ours\ZBgame\zembraGC\unins000.exe' /q
  expect "ours files left" "$(files_in "$dir")" 0
  rm -rf "$C/gcbench/ours"
}
# The Wine floor of every run above: a program that asks for the desktop and exits, as both
# quiet installers do without showing a window. The driver waits for Wine's helper processes
# too, and the desktop process lingers after the last program has gone.
peer_window() {
  run window install 'C:\gcbench-in\paint_driver.exe' --desktop
  run window uninstall 'C:\gcbench-in\paint_driver.exe' --noop
}
# The deletion floor: our install removed by a program that only calls DeleteFileW and
# RemoveDirectoryW (one thread), no relaunch, record, link checks or shortcuts.
peer_bare() {
  local dir=$C/gcbench/bare/ZBgame/zembraGC out
  out=$(bench_wine "$DRIVER" 'C:\gcbench-in\ours.exe' /q /D 'C:\gcbench\bare') || true
  case "$out" in *"exit=0 "*) ;; *) echo "bare install failed: $out" >&2; exit 1 ;; esac
  expect "bare installed files" "$(files_in "$dir")" $((PAYLOAD_FILES + 1))
  run bare uninstall 'C:\gcbench-in\delete_floor.exe' 'C:\gcbench\bare\ZBgame\zembraGC' 1
  expect "bare files left" "$(files_in "$dir")" 0
  rm -rf "$C/gcbench/bare"
}
peer_unzip() {
  local dir=$WORK/unzip t0 t1 t2
  rm -rf "$dir"
  t0=$(date +%s%N)
  unzip -qo "$WORK/ours.exe" -d "$dir" 2>/dev/null || [ $? = 1 ]  # 1: the program image before the archive
  t1=$(date +%s%N)
  expect "unzip files" "$(files_in "$dir")" "$PAYLOAD_FILES"
  rm -rf "$dir"
  t2=$(date +%s%N)
  echo "unzip install ms=$(((t1 - t0) / 1000000)).0 exit=0" | tee -a "$RAW" >&2
  echo "unzip uninstall ms=$(((t2 - t1) / 1000000)).0 exit=0" | tee -a "$RAW" >&2
}

for round in $(seq "$ROUNDS"); do
  if [ $((round % 2)) = 1 ]; then order="nsis ours"; else order="ours nsis"; fi
  for peer in $order; do
    if has_peer "$peer"; then "peer_$peer" "$round"; fi
  done
  if has_peer unzip; then peer_unzip; fi
  if has_peer window; then peer_window; fi
  if has_peer bare; then peer_bare; fi
done

python3 - "$RAW" "$OURS_SIZE" "$NSIS_SIZE" "$PAYLOAD_FILES" "$PAYLOAD_BYTES" "$ROUNDS" "${DESKTOP:-}" <<'PY'
import re, statistics, sys
raw, ours_size, nsis_size, files, payload, rounds = sys.argv[1], *map(int, sys.argv[2:7])
desktop_kept = sys.argv[7] == "kept"
runs = {}
for line in open(raw):
    peer, step, rest = line.split(" ", 2)
    runs.setdefault((peer, step), []).append(dict(re.findall(r"(\w+)=(\S+)", rest)))
def fig(peer, step, key, scale):
    values = [float(r[key]) / scale for r in runs.get((peer, step), []) if key in r]
    if not values:
        return "–", None
    m = statistics.median(values)
    return "%.2f (%.2f–%.2f)" % (m, min(values), max(values)), m
mib = 1 << 20
loads = [float(r["load"]) for v in runs.values() for r in v if "load" in r]
print("Payload: %d files, %.1f MiB; %d rounds, alternating order%s; median (min–max)%s." % (
    files, payload / mib, rounds, "; Wine's desktop kept up throughout" if desktop_kept else "", "; load average %.1f–%.1f" % (min(loads), max(loads)) if loads else ""))
print()
print("| Peer | Installer (MiB) | Install (s) | Uninstall (s) | Install peak WS (MiB) | Install peak commit (MiB) | Uninstall peak WS (MiB) |")
print("|---|---|---|---|---|---|---|")
med = {}
for peer, label, size in (("ours", "gcsetup.exe (wine64)", ours_size), ("nsis", "NSIS 3.08 amd64-unicode, zlib (wine64)", nsis_size),
                          ("unzip", "native unzip / rm -rf (floor)", None),
                          ("window", "Wine floor: a program that asks for the desktop / one that does not", None),
                          ("bare", "deletion floor: DeleteFileW and RemoveDirectoryW only, one thread (wine64)", None)):
    if not any(p == peer for p, _ in runs):
        continue
    cells = [label, "%.1f" % (size / mib) if size else "–"]
    for step, key, scale in (("install", "ms", 1000), ("uninstall", "ms", 1000), ("install", "peak_ws", mib),
                             ("install", "peak_commit", mib), ("uninstall", "peak_ws", mib)):
        text, m = fig(peer, step, key, scale)
        med[(peer, step, key)] = m
        cells.append(text)
    print("| " + " | ".join(cells) + " |")
print()
ws = med[("ours", "install", "peak_ws")] * mib / ours_size
commit = med[("ours", "install", "peak_commit")] * mib / ours_size
if ("nsis", "install") not in runs:
    print("Install peak memory against the installer size: working set %.3f×, commit %.3f×." % (ws, commit))
    sys.exit(0)
i = med[("ours", "install", "ms")] / med[("nsis", "install", "ms")]
u = med[("ours", "uninstall", "ms")] / med[("nsis", "uninstall", "ms")]
peak = med[("ours", "install", "peak_ws")]
print("Goals: install ≤ 0.6× NSIS: %.2f× (%s); uninstall ≤ 0.6× NSIS: %.2f× (%s); install peak working set ≤ 48 MiB: "
      "%.1f MiB (%s)." % (i, "met" if i <= 0.6 else "not met", u, "met" if u <= 0.6 else "not met",
      peak, "met" if peak <= 48 else "not met"))
floor = med.get(("window", "install", "ms"))
if floor:
    print("Above the Wine floor of %.2f s: ours %.2f s and %.2f s, NSIS %.2f s and %.2f s (install, uninstall)." % (
        floor, med[("ours", "install", "ms")] - floor, med[("ours", "uninstall", "ms")] - floor,
        med[("nsis", "install", "ms")] - floor, med[("nsis", "uninstall", "ms")] - floor))
bare = med.get(("bare", "uninstall", "ms"))
if bare:
    print("Deletion floor: %.2f s, %.2f× NSIS's uninstall (0.6× would be %.2f s)." % (
        bare, bare / med[("nsis", "uninstall", "ms")], 0.6 * med[("nsis", "uninstall", "ms")]))
PY
