#!/usr/bin/env bash
# Fetches one random file from nginx on loopback with every peer, in the same run:
#   ours-5   CHDownloader, five units (download_driver.exe under wine64)
#   ours-1   one CHttpAgent connection (download_driver.exe --single under wine64)
#   aria2c   aria2c -x5 -s5 -k1M
#   curl     one connection
# once through a server with a per-connection rate limit (nginx limit_rate) and once
# without one. ROUNDS rounds; each round runs the peers in another order (rotated, and
# reversed every other round). Every output's SHA-256 is checked against the source.
# Two times per run, each for every peer alike:
#   transfer  process start excluded: our driver's own timer (StartDownload to the end),
#             curl's %{time_total}, aria2c's log from "Downloading" to "Download complete";
#   wall      process start included: wall-clock around the whole command (for ours,
#             Wine's start with a wineserver already running).
# Prints one Markdown table per server: median and spread (min-max) of each peer.
#
# Environment: GC_BUILD_DIR (build tree with win64/bench/download_driver.exe; built if
# missing), SIZE_MB (default 100), RATE (limit_rate per connection, default 1m), ROUNDS
# (default 3), UNLIMITED_MB (file size of the unlimited runs, default SIZE_MB),
# PEERS (default "ours-5 aria2c curl ours-1"), SEED (of the random pause before each run,
# default 13).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${GC_BUILD_DIR:-$ROOT/build}
SIZE_MB=${SIZE_MB:-100}
UNLIMITED_MB=${UNLIMITED_MB:-$SIZE_MB}
RATE=${RATE:-1m}
ROUNDS=${ROUNDS:-3}
read -r -a PEERS <<<"${PEERS:-ours-5 aria2c curl ours-1}"
DRIVER=$BUILD/win64/bench/download_driver.exe

if [ ! -f "$DRIVER" ]; then
  cmake --build "$BUILD/win64" --target download_driver >/dev/null
fi

WORK=$(mktemp -d /tmp/gc-dlbench.XXXXXX)
mkdir -p "$WORK/www" "$WORK/tmp" "$WORK/out"
cleanup() {
  [ -f "$WORK/nginx.pid" ] && nginx -p "$WORK" -c "$WORK/nginx.conf" -s stop 2>/dev/null || true
  gc_winenv_stop >/dev/null 2>&1 || true
  sleep 0.5
  rm -rf "$WORK"
}
trap cleanup EXIT

head -c $((SIZE_MB * 1024 * 1024)) /dev/urandom >"$WORK/www/limited.bin"
if [ "$UNLIMITED_MB" = "$SIZE_MB" ]; then
  ln "$WORK/www/limited.bin" "$WORK/www/unlimited.bin"
else
  head -c $((UNLIMITED_MB * 1024 * 1024)) /dev/urandom >"$WORK/www/unlimited.bin"
fi
declare -A SHA BYTES
for f in limited unlimited; do
  SHA[$f]=$(sha256sum "$WORK/www/$f.bin" | cut -d' ' -f1)
  BYTES[$f]=$(stat -c %s "$WORK/www/$f.bin")
done

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
PORT_LIMITED=$(free_port)
PORT_UNLIMITED=$(free_port)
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
  server { listen 127.0.0.1:$PORT_LIMITED; root $WORK/www; limit_rate $RATE; }
  server { listen 127.0.0.1:$PORT_UNLIMITED; root $WORK/www; }
}
CONF
nginx -p "$WORK" -c "$WORK/nginx.conf"

export BUILD
source "$ROOT/scripts/winenv.sh" >/dev/null 2>&1
WINOUT="Z:${WORK//\//\\}\\out"

now() { date +%s.%N; }

# run <peer> <file>: fetches, checks, prints "<transfer ms> <wall ms>".
run() {  # peer, file, pause before the start (seconds)
  local peer=$1 file=$2 port out t0 t1 sha extra="" inner
  port=$([ "$file" = limited ] && echo "$PORT_LIMITED" || echo "$PORT_UNLIMITED")
  local url="http://127.0.0.1:$port/$file.bin"
  out="$WORK/out/$peer.bin"
  rm -f "$out"
  sleep "$3"
  t0=$(now)
  case $peer in
    ours-5) extra=$("$ROOT/scripts/wine-run.sh" "$DRIVER" "$url" "$WINOUT\\$peer.bin" | tr -d '\r') ;;
    ours-1) extra=$("$ROOT/scripts/wine-run.sh" "$DRIVER" --single "$url" "$WINOUT\\$peer.bin" | tr -d '\r') ;;
    aria2c) rm -f "$WORK/aria2.log"
            aria2c -q -x5 -s5 -k1M --file-allocation=none --allow-overwrite=true \
              --log="$WORK/aria2.log" --log-level=notice -d "$WORK/out" -o "$peer.bin" "$url" ;;
    curl) inner=$(curl -s -o "$out" -w '%{time_total}' "$url") ;;
    *) echo "unknown peer $peer" >&2; exit 2 ;;
  esac
  t1=$(now)
  sha=$(sha256sum "$out" | cut -d' ' -f1)
  if [ "$sha" != "${SHA[$file]}" ]; then echo "$peer ($file): SHA-256 differs from the source" >&2; exit 1; fi
  [ -n "$extra" ] && echo "  $peer $file: $extra" >&2
  case $peer in
    ours-*) inner=$(sed -n 's/.*ms=\([0-9]*\).*/\1/p' <<<"$extra") ;;
    curl) inner=$(awk "BEGIN { printf \"%.0f\", $inner * 1000 }") ;;
    aria2c) inner=$(awk '/Downloading 1 item/ && !s { split($2, a, ":"); s = a[1]*3600 + a[2]*60 + a[3] }
                         /Download complete/ { split($2, a, ":"); e = a[1]*3600 + a[2]*60 + a[3] }
                         END { printf "%.0f", (e - s) * 1000 }' "$WORK/aria2.log") ;;
  esac
  awk -v inner="$inner" "BEGIN { printf \"%s %.0f\", inner, ($t1 - $t0) * 1000 }"
}

declare -A TIMES WALL
RANDOM=${SEED:-13}
n=${#PEERS[@]}
for ((r = 0; r < ROUNDS; r++)); do
  order=()
  for ((i = 0; i < n; i++)); do order+=("${PEERS[$(((i + r) % n))]}"); done
  if ((r % 2 == 1)); then
    rev=(); for ((i = n - 1; i >= 0; i--)); do rev+=("${order[$i]}"); done; order=("${rev[@]}")
  fi
  echo "round $((r + 1)): ${order[*]}" >&2
  for file in limited unlimited; do
    for peer in "${order[@]}"; do
      # nginx meters limit_rate in whole seconds since the request began, so where in a
      # second a run starts moves its time by up to a second; a seeded random pause
      # spreads every peer over the second instead of tying each to one phase.
      pause=$(printf '0.%03d' $((RANDOM % 1000)))
      read -r ms wall <<<"$(run "$peer" "$file" "$pause")"
      echo "  $peer $file transfer ${ms} ms, wall ${wall} ms" >&2
      TIMES[$peer,$file]="${TIMES[$peer,$file]:-} $ms"
      WALL[$peer,$file]="${WALL[$peer,$file]:-} $wall"
    done
  done
done

# median and spread of a list of milliseconds: "median min max"
stats() { tr ' ' '\n' <<<"$1" | grep -v '^$' | sort -n | awk '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'; }

conns() { case $1 in ours-5|aria2c) echo 5 ;; *) echo 1 ;; esac; }
label() {
  case $1 in
    ours-5) echo "CHDownloader, 5 units (wine64)" ;;
    ours-1) echo "CHttpAgent, one connection (wine64)" ;;
    aria2c) echo "aria2c -x5 -s5 -k1M" ;;
    curl) echo "curl" ;;
  esac
}

# table <file> <kind>: one Markdown table of the TIMES (transfer) or WALL medians.
table() {
  local file=$1 kind=$2 curl_ms aria_ms one_ms med lo hi
  local -n T=$kind
  read -r curl_ms _ _ <<<"$(stats "${T[curl,$file]:-0}")"
  read -r aria_ms _ _ <<<"$(stats "${T[aria2c,$file]:-0}")"
  read -r one_ms _ _ <<<"$(stats "${T[ours-1,$file]:-0}")"
  echo "| Client | Connections | Time (s), median | Spread (s) | MiB/s (median) | vs. curl | vs. ours, one connection | vs. aria2c |"
  echo "|---|---|---|---|---|---|---|---|"
  for peer in "${PEERS[@]}"; do
    read -r med lo hi <<<"$(stats "${T[$peer,$file]}")"
    awk -v name="$(label "$peer")" -v c="$(conns "$peer")" -v med="$med" -v lo="$lo" -v hi="$hi" \
      -v bytes="${BYTES[$file]}" -v curl="$curl_ms" -v one="$one_ms" -v aria="$aria_ms" '
      function r(base) { return base > 0 ? sprintf("%.2f", base / med) : "-" }
      BEGIN { printf "| %s | %s | %.2f | %.2f-%.2f | %.2f | %s | %s | %s |\n", name, c, med / 1000,
              lo / 1000, hi / 1000, bytes / 1048576 / (med / 1000), r(curl), r(one), r(aria) }'
  done
}

for file in limited unlimited; do
  mib=$(awk "BEGIN { printf \"%.0f\", ${BYTES[$file]} / 1048576 }")
  if [ "$file" = limited ]; then
    what="nginx limit_rate $RATE per connection"
  else
    what="no rate limit"
  fi
  echo
  echo "File: $mib MiB, $what, loopback; $ROUNDS rounds; every output's SHA-256 matched."
  echo
  echo "Transfer time (process start excluded for every peer):"
  echo
  table "$file" TIMES
  echo
  echo "Wall time (process start included for every peer):"
  echo
  table "$file" WALL
done
