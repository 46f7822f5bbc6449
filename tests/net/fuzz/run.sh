#!/usr/bin/env bash
# Fuzzes the network parsers (tests/common/fuzz_run.sh builds and runs the targets).
# Usage: run.sh [seconds per target, default 60] [target...]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
OUT_NAME=fuzz-net
DEFAULT_TARGETS="header chunked url unpack proxy content_range range_answer location"
SOURCES="$HERE/fuzz_targets.cpp $ROOT/net/http_parse.cpp $ROOT/net/url.cpp $ROOT/net/reply_unpack.cpp
  $ROOT/net/proxy_list.cpp $ROOT/net/download_plan.cpp $ROOT/base/base64.cpp $ROOT/base/json.cpp"
LIBS=-lz
declare -A CHECK=([header]=CheckHeaderBlockInput [chunked]=CheckChunkedInput [url]=CheckUrlInput
  [unpack]=CheckUnpackInput [proxy]=CheckProxyListInput [content_range]=CheckContentRangeInput
  [range_answer]=CheckRangeAnswerInput [location]=CheckLocationInput)
RUN_OPTIONS="-max_len=8192 -rss_limit_mb=1024"
source "$ROOT/tests/common/fuzz_run.sh"
