#!/usr/bin/env bash
# Runs the quiet failure cases again in a prefix whose desktop has no display: the
# program's window cannot be made there, as on a machine without an interactive desktop,
# while the quiet work still runs. Its own prefix and wineserver, made without DISPLAY.
#   quiet_no_desktop.sh TEST_EXE BINARY_DIR
set -u
test_exe=$1
binary=$2
here=$(cd "$(dirname "$0")" && pwd)
prefix="$binary/wineprefix-nodesktop"
unset DISPLAY
export GC_WINEPREFIX="$prefix"
stop() { WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; }
trap stop EXIT
GC_BINARY_DIR="$binary" "$here/../../scripts/wine-run.sh" "$test_exe" --gtest_filter='QuietFailureTest.*'
