#!/usr/bin/env bash
# Builds the libFuzzer targets of the parsers that meet planted bytes (package block,
# uninstaller record, skin pack, SMBIOS tables, ZIP headers) with clang, natively, and runs each for
# a while from the saved corpora in corpus/ (kept small and hand-picked: add a finding
# there by hand once it is fixed).
# Usage: run.sh [seconds per target, default 60] [target...]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
SECONDS_EACH=${1:-60}
shift || true
TARGETS=${*:-package record skin smbios zip}
OUT=${GC_BUILD_DIR:-$ROOT/build}/fuzz-setup
mkdir -p "$OUT"
FLAGS="-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$ROOT"
SOURCES="$HERE/fuzz_targets.cpp $ROOT/setup/package_block.cpp $ROOT/setup/startup_settings.cpp
  $ROOT/setup/zip_format.cpp
  $ROOT/ui/uir_pack.cpp $ROOT/ui/uir_document.cpp $ROOT/net/machine_identity.cpp $ROOT/base/base64.cpp
  $ROOT/base/json.cpp $ROOT/base/md5.cpp"
declare -A CHECK=([package]=CheckPackageBlockInput [record]=CheckUninstallerRecordInput
  [skin]=CheckSkinPackInput [smbios]=CheckSmbiosInput [zip]=CheckZipHeadersInput)
for target in $TARGETS; do
  clang++ $FLAGS -DGC_FUZZ_CHECK="${CHECK[$target]}" "$HERE/fuzzer.cpp" $SOURCES -o "$OUT/${target}_fuzzer"
  mkdir -p "$OUT/new_$target"
  (cd "$OUT" && "$OUT/${target}_fuzzer" -max_total_time="$SECONDS_EACH" -max_len=8192 -rss_limit_mb=1024 \
    "$OUT/new_$target" "$HERE/corpus/$target")
done
