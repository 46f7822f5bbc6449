#!/usr/bin/env bash
# Fuzzes the JSON reader and writers and the base64 decoder (tests/common/fuzz_run.sh
# builds and runs the targets).
# Usage: run.sh [seconds per target, default 60] [target...]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
OUT_NAME=fuzz
DEFAULT_TARGETS="json base64"
SOURCES="$HERE/fuzz_targets.cpp $ROOT/base/json.cpp $ROOT/base/base64.cpp"
LIBS=
declare -A CHECK=([json]=CheckJsonInput [base64]=CheckBase64Input)
RUN_OPTIONS="-max_len=4096"
source "$ROOT/tests/common/fuzz_run.sh"
