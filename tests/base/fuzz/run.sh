#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (native only) and runs each for a while,
# starting from the saved corpora in corpus/ (kept small and hand-picked: add a
# finding there by hand once it is fixed). Usage: run.sh [seconds per target, default 60]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
SECONDS_EACH=${1:-60}
OUT=${GC_BUILD_DIR:-$ROOT/build}/fuzz
mkdir -p "$OUT"
FLAGS="-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$ROOT"
SOURCES="$HERE/fuzz_targets.cpp $ROOT/base/json.cpp $ROOT/base/base64.cpp"
for target in json base64; do
  clang++ $FLAGS "$HERE/${target}_fuzzer.cpp" $SOURCES -o "$OUT/${target}_fuzzer"
  mkdir -p "$OUT/new_$target"
  (cd "$OUT" && "$OUT/${target}_fuzzer" -max_total_time="$SECONDS_EACH" -max_len=4096 "$OUT/new_$target" "$HERE/corpus/$target")
done
