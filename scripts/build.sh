#!/usr/bin/env bash
# Builds three trees: native (byte-level code with sanitizers), win64 (the tests' twin, run
# under wine64) and win32 (the shipped 32-bit programs). Build dir: $GC_BUILD_DIR or ./build.
# GC_SKIP_WIN32=1 skips the 32-bit tree for quick local iterations.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${GC_BUILD_DIR:-$ROOT/build}
cd "$ROOT"
configure() {  # dir, extra args...
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  fi
}
configure "$BUILD/native" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$BUILD/native"
configure "$BUILD/win64" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-x86_64.cmake" \
  -DGC_NATIVE_BUILD_DIR="$BUILD/native"
cmake --build "$BUILD/win64"
if [ -z "${GC_SKIP_WIN32:-}" ]; then
  configure "$BUILD/win32" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" \
    -DGC_NATIVE_BUILD_DIR="$BUILD/native"
  # A tree configured before the installer target needs the native packer's tree too.
  grep -q '^GC_NATIVE_BUILD_DIR:PATH=.' "$BUILD/win32/CMakeCache.txt" ||
    cmake -S . -B "$BUILD/win32" -DGC_NATIVE_BUILD_DIR="$BUILD/native" >/dev/null
  cmake --build "$BUILD/win32"
fi
