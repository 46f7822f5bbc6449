#!/usr/bin/env bash
# Installs what is missing, builds both trees and runs every test (native and through Wine).
# Extra arguments go to ctest (for example: -R json, or -L win32 for the shipped 32-bit programs
# under emulated 32-bit Wine; GC_SKIP_WIN32=1 leaves the 32-bit tree and its tests out).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD=${GC_BUILD_DIR:-$ROOT/build}
if [ -z "${GC_SKIP_SETUP:-}" ]; then bash "$ROOT/scripts/setup.sh"; fi
bash "$ROOT/scripts/build.sh"
skip=()
if [ -z "${GC_SKIP_WIN32:-}" ]; then
  bash "$ROOT/scripts/wine32.sh" prepare "$BUILD/win32"
else
  skip=(-LE win32)
fi
source "$ROOT/scripts/winenv.sh"
trap gc_winenv_stop EXIT
set +e
ctest --test-dir "$BUILD/win64" --output-on-failure -j2 --timeout 600 "${skip[@]}" "$@"
rc=$?
exit $rc
