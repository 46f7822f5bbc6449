#!/usr/bin/env bash
# Builds the host tools optimised and without sanitizers into $GC_BUILD_DIR/native-release,
# for timing them (the native test tree carries ASan and UBSan). Prints the packer's path.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${GC_BUILD_DIR:-$ROOT/build}
DIR=$BUILD/native-release
if [ ! -f "$DIR/build.ninja" ]; then
  cmake -S "$ROOT" -B "$DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGC_SANITIZE=OFF >/dev/null
fi
cmake --build "$DIR" --target gcpack >/dev/null
echo "$DIR/tools/gcpack/gcpack"
