#!/usr/bin/env bash
# Main job: set up, build everything, then run the product's self-check under Wine.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD=${GC_BUILD_DIR:-$ROOT/build}
bash "$ROOT/scripts/setup.sh"
bash "$ROOT/scripts/build.sh"
source "$ROOT/scripts/winenv.sh"
trap gc_winenv_stop EXIT
"$ROOT/scripts/wine-run.sh" "$BUILD/win64/tests/base/base_scoped_handle_test.exe"
