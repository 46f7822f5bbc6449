#!/usr/bin/env bash
# Builds the libFuzzer targets of the network parsers with clang (native only)
# and runs each for a while, starting from the saved corpora in corpus/ (kept
# small and hand-picked: add a finding there by hand once it is fixed).
# Usage: run.sh [seconds per target, default 60] [target...]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
SECONDS_EACH=${1:-60}
shift || true
TARGETS=${*:-header chunked url unpack proxy content_range range_answer location}
OUT=${GC_BUILD_DIR:-$ROOT/build}/fuzz-net
mkdir -p "$OUT"
FLAGS="-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I$ROOT"
SOURCES="$HERE/fuzz_targets.cpp $ROOT/net/http_parse.cpp $ROOT/net/url.cpp $ROOT/net/reply_unpack.cpp
  $ROOT/net/proxy_list.cpp $ROOT/net/download_plan.cpp $ROOT/base/base64.cpp $ROOT/base/json.cpp"
declare -A CHECK=([header]=CheckHeaderBlockInput [chunked]=CheckChunkedInput [url]=CheckUrlInput
  [unpack]=CheckUnpackInput [proxy]=CheckProxyListInput [content_range]=CheckContentRangeInput
  [range_answer]=CheckRangeAnswerInput [location]=CheckLocationInput)
for target in $TARGETS; do
  clang++ $FLAGS -DGC_FUZZ_CHECK="${CHECK[$target]}" "$HERE/fuzzer.cpp" $SOURCES -lz -o "$OUT/${target}_fuzzer"
  mkdir -p "$OUT/new_$target"
  (cd "$OUT" && "$OUT/${target}_fuzzer" -max_total_time="$SECONDS_EACH" -max_len=8192 -rss_limit_mb=1024 \
    "$OUT/new_$target" "$HERE/corpus/$target")
done
