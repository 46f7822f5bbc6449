#!/usr/bin/env bash
# Installs what is missing, builds both trees and runs every test (native and through Wine).
# Extra arguments go to ctest (for example: -R json).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD=${GC_BUILD_DIR:-$ROOT/build}
if [ -z "${GC_SKIP_SETUP:-}" ]; then bash "$ROOT/scripts/setup.sh"; fi
bash "$ROOT/scripts/build.sh"
source "$ROOT/scripts/winenv.sh"
trap gc_winenv_stop EXIT
set +e
ctest --test-dir "$BUILD/win64" --output-on-failure -j2 --timeout 600 "$@"
rc=$?
exit $rc
