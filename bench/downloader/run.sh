#!/usr/bin/env bash
# Fetches one file from nginx on loopback, rate-limited per connection, three ways in one
# run: CHDownloader (five units, under wine64), aria2c with five connections, and curl
# with one. Prints each throughput and the ratios as a Markdown table.
#
# Environment: GC_BUILD_DIR (build tree with win64/bench/download_driver.exe; built if
# missing), SIZE_MB (default 200), RATE (nginx limit_rate per connection, default 1m).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${GC_BUILD_DIR:-$ROOT/build}
SIZE_MB=${SIZE_MB:-200}
RATE=${RATE:-1m}
DRIVER=$BUILD/win64/bench/download_driver.exe

if [ ! -f "$DRIVER" ]; then
  cmake --build "$BUILD/win64" --target download_driver >/dev/null
fi

WORK=$(mktemp -d /tmp/gc-dlbench.XXXXXX)
mkdir -p "$WORK/www" "$WORK/tmp" "$WORK/out"
cleanup() {
  [ -f "$WORK/nginx.pid" ] && nginx -p "$WORK" -c "$WORK/nginx.conf" -s stop 2>/dev/null || true
  sleep 0.5
  rm -rf "$WORK"
}
trap cleanup EXIT

head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom >"$WORK/www/big.bin"
SOURCE_SHA=$(sha256sum "$WORK/www/big.bin" | cut -d' ' -f1)
BYTES=$(stat -c %s "$WORK/www/big.bin")

PORT=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
USER_LINE=""
[ "$(id -u)" = 0 ] && USER_LINE="user root;"
cat >"$WORK/nginx.conf" <<CONF
daemon on; $USER_LINE worker_processes 1; pid $WORK/nginx.pid;
error_log $WORK/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $WORK/tmp; proxy_temp_path $WORK/tmp; fastcgi_temp_path $WORK/tmp;
  uwsgi_temp_path $WORK/tmp; scgi_temp_path $WORK/tmp;
  server { listen 127.0.0.1:$PORT; root $WORK/www; limit_rate $RATE; }
}
CONF
nginx -p "$WORK" -c "$WORK/nginx.conf"
URL="http://127.0.0.1:$PORT/big.bin"

now() { date +%s.%N; }
check() {  # name, file
  local sha
  sha=$(sha256sum "$2" | cut -d' ' -f1)
  if [ "$sha" != "$SOURCE_SHA" ]; then echo "$1: SHA-256 differs from the source" >&2; exit 1; fi
}

# CHDownloader: the driver times the run itself (Wine's start-up is not counted).
export BUILD
source "$ROOT/scripts/winenv.sh"
out=$("$ROOT/scripts/wine-run.sh" "$DRIVER" "$URL" "Z:${WORK//\//\\}\\out\\ours.bin" | tr -d '\r')
gc_winenv_stop >/dev/null 2>&1 || true
echo "driver: $out" >&2
OURS_MS=$(sed -n 's/.*ms=\([0-9]*\).*/\1/p' <<<"$out")
check CHDownloader "$WORK/out/ours.bin"

t0=$(now)
aria2c -q -x5 -s5 -k1M --file-allocation=none --allow-overwrite=true -d "$WORK/out" -o aria2.bin "$URL"
t1=$(now)
check aria2c "$WORK/out/aria2.bin"
ARIA_MS=$(awk "BEGIN { print ($t1 - $t0) * 1000 }")

t0=$(now)
curl -s -o "$WORK/out/curl.bin" "$URL"
t1=$(now)
check curl "$WORK/out/curl.bin"
CURL_MS=$(awk "BEGIN { print ($t1 - $t0) * 1000 }")

mbps() { awk "BEGIN { printf \"%.2f\", $BYTES / 1048576 / ($1 / 1000) }"; }
OURS=$(mbps "$OURS_MS"); ARIA=$(mbps "$ARIA_MS"); CURL=$(mbps "$CURL_MS")
echo "File: $SIZE_MB MiB, nginx limit_rate $RATE per connection, loopback; every output's SHA-256 matched."
echo
echo "| Client | Connections | Time (s) | Throughput (MiB/s) | vs. single connection | vs. aria2c |"
echo "|---|---|---|---|---|---|"
row() {  # name, connections, ms, MiB/s
  awk -v n="$1" -v c="$2" -v ms="$3" -v r="$4" -v curl="$CURL" -v aria="$ARIA" \
    'BEGIN { printf "| %s | %s | %.2f | %s | %.2f | %.2f |\n", n, c, ms / 1000, r, r / curl, r / aria }' 
}
row "CHDownloader (wine64)" 5 "$OURS_MS" "$OURS"
row "aria2c -x5 -s5 -k1M" 5 "$ARIA_MS" "$ARIA"
row "curl" 1 "$CURL_MS" "$CURL"
