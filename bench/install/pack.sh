#!/usr/bin/env bash
# Packing the install payload: gcpack on one thread, gcpack on every core and makensis
# (zlib, the peer script), several rounds in alternating order. Checks that both gcpack
# outputs are byte-identical, then prints the raw runs and a Markdown table.
#
# Environment: GC_BUILD_DIR (build tree; gcpack from its native tree, the image from win64),
# PAYLOAD (default /work/bench-payload, generated when missing), ROUNDS (default 3).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${GC_BUILD_DIR:-$ROOT/build}
PAYLOAD=${PAYLOAD:-/work/bench-payload}
ROUNDS=${ROUNDS:-3}
WORK=$BUILD/bench-pack
# GCPACK: a packer to time instead of the native tree's (that one carries ASan and UBSan); make an
# optimised one with bench/build_host_tools.sh.
IMAGE=$BUILD/win64/setup/gcsetup.exe

if [ -z "${GCPACK:-}" ]; then
  GCPACK=$BUILD/native/tools/gcpack/gcpack
  cmake --build "$BUILD/native" --target gcpack >/dev/null
fi
cmake --build "$BUILD/win64" --target gcsetup >/dev/null
[ -d "$PAYLOAD" ] || python3 "$ROOT/bench/install/make_payload.py" "$PAYLOAD"
mkdir -p "$WORK"
RAW=$WORK/runs.txt
: >"$RAW"

one() {  # name, command...
  local name=$1
  shift
  /usr/bin/time -o "$WORK/time.txt" -f "%e %U %S %M" "$@" >/dev/null 2>"$WORK/stderr.txt" ||
    { cat "$WORK/stderr.txt" >&2; exit 1; }
  echo "$name $(cat "$WORK/time.txt") $(cut -d' ' -f1 /proc/loadavg)" | tee -a "$RAW" >&2
}
# The synthetic payload has no game center program for the shipped configuration to name.
serial() { one "gcpack-1" "$GCPACK" --jobs 1 --allow-missing-files --image "$IMAGE" --folder "$PAYLOAD" --output "$WORK/ours-1.exe"; }
parallel() { one "gcpack" "$GCPACK" --allow-missing-files --image "$IMAGE" --folder "$PAYLOAD" --output "$WORK/ours.exe"; }
nsis() { one "makensis" makensis -V1 -DPAYLOAD="$PAYLOAD" -DOUTFILE="$WORK/nsis.exe" "$ROOT/bench/install/peer.nsi"; }

for round in $(seq "$ROUNDS"); do
  case $((round % 3)) in
    1) nsis; parallel; serial ;;
    2) parallel; serial; nsis ;;
    0) serial; nsis; parallel ;;
  esac
  cmp "$WORK/ours-1.exe" "$WORK/ours.exe" >&2
done

python3 - "$RAW" "$(nproc)" "$ROUNDS" "$(stat -c %s "$WORK/ours.exe")" "$(stat -c %s "$WORK/nsis.exe")" <<'PY'
import statistics, sys
raw, cores, rounds, ours, nsis = sys.argv[1], *map(int, sys.argv[2:])
runs = {}
for line in open(raw):
    name, *v = line.split()
    runs.setdefault(name, []).append(list(map(float, v)))
def med(name, i):
    return statistics.median(r[i] for r in runs[name])
print("%d rounds, alternating order, %d cores; outputs of gcpack --jobs 1 and gcpack byte-identical." % (rounds, cores))
print()
print("| Packer | Wall (s), median (min–max) | User CPU (s) | System CPU (s) | Max RSS (MiB) | Output (MiB) | Load average at the end |")
print("|---|---|---|---|---|---|---|")
for name, label, size in (("gcpack-1", "gcpack --jobs 1", ours), ("gcpack", "gcpack (every core)", ours),
                          ("makensis", "makensis (zlib)", nsis)):
    walls = [r[0] for r in runs[name]]
    print("| %s | %.2f (%.2f–%.2f) | %.2f | %.2f | %.0f | %.1f | %s |" % (
        label, statistics.median(walls), min(walls), max(walls), med(name, 1), med(name, 2), med(name, 3) / 1024,
        size / 2**20, ", ".join("%.1f" % r[4] for r in runs[name])))
print()
ratio = med("gcpack", 0) / med("makensis", 0)
print("Goal ≤ 0.5× makensis: gcpack takes %.2f× makensis's wall time (%s); %.2f× its one-thread time." % (
    ratio, "met" if ratio <= 0.5 else "not met", med("gcpack", 0) / med("gcpack-1", 0)))
PY
