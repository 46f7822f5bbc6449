# Builds libFuzzer targets with clang (native only) and runs each for a while, starting
# from the saved corpora in $HERE/corpus/<target> (kept small and hand-picked: add a
# finding there by hand once it is fixed). Sourced by tests/*/fuzz/run.sh, which set
# HERE, ROOT, OUT_NAME (folder under the build tree), SOURCES, LIBS, DEFAULT_TARGETS,
# CHECK (target -> check function) and RUN_OPTIONS (libFuzzer's limits), and pass their
# arguments on:
#   [seconds per target, default 60] [target...]
SECONDS_EACH=${1:-60}
shift || true
TARGETS=${*:-$DEFAULT_TARGETS}
OUT=${GC_BUILD_DIR:-$ROOT/build}/$OUT_NAME
mkdir -p "$OUT"
FLAGS="-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$ROOT"
for target in $TARGETS; do
  clang++ $FLAGS -DGC_FUZZ_CHECK="${CHECK[$target]}" "$ROOT/tests/common/fuzzer.cpp" $SOURCES $LIBS \
    -o "$OUT/${target}_fuzzer"
  mkdir -p "$OUT/new_$target"
  (cd "$OUT" && "$OUT/${target}_fuzzer" -max_total_time="$SECONDS_EACH" $RUN_OPTIONS \
    "$OUT/new_$target" "$HERE/corpus/$target")
done
