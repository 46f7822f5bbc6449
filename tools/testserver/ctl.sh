#!/usr/bin/env bash
# Starts or stops the loopback servers of the network tests.
#   ctl.sh start DIR   test server (plain and proxy-auth instances) and nginx, state in DIR
#   ctl.sh stop DIR
# Port numbers land in DIR/server.port, DIR/proxy.port and DIR/nginx.port.
set -euo pipefail
cmd=$1
dir=$2
here=$(cd "$(dirname "$0")" && pwd)
py=/usr/bin/python3

wait_file() {
  for _ in $(seq 100); do [ -s "$1" ] && return 0; sleep 0.1; done
  echo "timed out waiting for $1" >&2
  return 1
}

free_port() {
  $py -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

stop() {
  for f in "$dir"/*.pid; do
    [ -f "$f" ] || continue
    kill "$(cat "$f")" 2>/dev/null || true
    rm -f "$f"
  done
}

case $cmd in
start)
  mkdir -p "$dir"
  stop
  rm -f "$dir"/*.port "$dir"/*.log
  : > "$dir/requests.log"
  : > "$dir/proxy-requests.log"
  $py "$here/gc_testserver.py" --log "$dir/requests.log" --port-file "$dir/server.port" </dev/null \
    >/dev/null 2>"$dir/server.err" &
  echo $! > "$dir/server.pid"
  $py "$here/gc_testserver.py" --log "$dir/proxy-requests.log" --port-file "$dir/proxy.port" \
    --proxy-auth "alice:s3cret" </dev/null >/dev/null 2>"$dir/proxy.err" &
  echo $! > "$dir/proxy.pid"
  wait_file "$dir/server.port"
  wait_file "$dir/proxy.port"
  # nginx with its own prefix in the build tree; never the system service.
  port=$(free_port)
  mkdir -p "$dir/nginx/logs" "$dir/nginx/html" "$dir/nginx/tmp"
  printf 'hello from nginx' > "$dir/nginx/html/hello.txt"
  printf 'chunk body <!--# set var="x" value="1" -->done' > "$dir/nginx/html/chunked.shtml"
  head -c 300000 /dev/urandom > "$dir/nginx/html/big.bin"
  sed -e "s|@PORT@|$port|g" -e "s|@ROOT@|$dir/nginx|g" "$here/nginx.conf.in" > "$dir/nginx/nginx.conf"
  /usr/sbin/nginx -p "$dir/nginx" -c "$dir/nginx/nginx.conf" -g 'daemon off;' </dev/null >/dev/null \
    2>"$dir/nginx/logs/stderr" &
  echo $! > "$dir/nginx.pid"
  for _ in $(seq 100); do
    $py -c "import socket,sys; socket.create_connection(('127.0.0.1',$port),0.2)" 2>/dev/null && break
    sleep 0.1
  done
  echo "$port" > "$dir/nginx.port"
  ;;
stop)
  stop
  ;;
esac
