#!/usr/bin/env bash
# 32-bit Wine for the shipped i686 programs. These kernels refuse 32-bit code, so Debian's
# i386 Wine runs under qemu user emulation: its packages are unpacked into a private tree,
# never installed (an i386 install would replace host packages and make `wine` pick the
# 32-bit loader for every run); the host's 64-bit wineserver serves the 32-bit clients.
#
#   wine32.sh prepare TREE        qemu, the private tree, the binfmt entry (once per machine)
#                                 and TREE/wineprefix, a 32-bit prefix made like the test prefixes
#   wine32.sh start TREE          a private Xvfb display and a persistent wineserver for that prefix
#   wine32.sh stop TREE
#   wine32.sh run TREE PROG ARGS  runs a Windows program there; its exit code is passed on
#   wine32.sh exec TREE CMD ARGS  runs a host command with that environment (DISPLAY, WINELOADER...)
#
# Idempotent; the host keeps nothing new but the qemu-user-static package and the binfmt entry.
# The tree lives in $GC_CACHE_DIR (default /var/cache/gcsetup)/wine32/<host Wine version>.
set -euo pipefail
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
CACHE_DIR=${GC_CACHE_DIR:-/var/cache/gcsetup}
QEMU=/usr/bin/qemu-i386-static
BINFMT=/proc/sys/fs/binfmt_misc
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

cmd=${1:?command}
TREE=$(mkdir -p "${2:?build tree}" && cd "$2" && pwd)
shift 2

wine_version() { dpkg-query -W -f='${Version}' wine64; }
ROOT32="$CACHE_DIR/wine32/$(wine_version)/root"
PREFIX="$TREE/wineprefix"
SESSION="$TREE/wine32-session"

env32() {
  export QEMU_LD_PREFIX="$ROOT32"
  # Without a reserved guest address space every start spends about 70 s failing Wine's
  # address reservations.
  export QEMU_RESERVED_VA=0x7fff0000
  export WINEPREFIX="$PREFIX" WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
  export WINELOADER="$ROOT32/usr/lib/wine/wine" WINESERVER=/usr/lib/wine/wineserver64
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  if [ -f "$SESSION/display" ]; then export DISPLAY; DISPLAY=$(cat "$SESSION/display"); fi
}

install_qemu() {
  if dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q "install ok installed"; then return; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends qemu-user-static
}

# The i386 packages are fetched with apt's state in a scratch folder, so the host's
# architecture list and package lists stay as they were.
make_tree() {
  [ -f "$ROOT32/.gc-ready" ] && return
  local version work
  version=$(wine_version)
  $SUDO mkdir -p "$CACHE_DIR/wine32"
  $SUDO rm -rf "$CACHE_DIR"/wine32/work.*  # left by an interrupted run
  work=$($SUDO mktemp -d "$CACHE_DIR/wine32/work.XXXXXX")
  $SUDO mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/debs"
  $SUDO touch "$work/status"
  local opts=(-q -o APT::Architecture=i386 -o APT::Architectures=i386
              -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o Dir::State::status="$work/status"
              -o Acquire::Languages=none -o Acquire::IndexTargets::deb-src::Sources::DefaultEnabled=false
              -o APT::Sandbox::User=root -o Debug::NoLocking=true)
  echo "wine32: fetching the i386 Wine $version packages from Debian's archive" >&2
  $SUDO apt-get "${opts[@]}" update >&2
  local pkgs=()
  while read -r p; do
    [ -n "$p" ] || continue
    case $p in libwine:i386|wine32:i386) p="$p=$version" ;; esac  # the host wineserver's protocol
    pkgs+=("$p")
  done < "$HERE/wine32-packages.txt"
  ( cd "$work/debs" && $SUDO apt-get "${opts[@]}" download "${pkgs[@]}" >&2 )
  local root="$work/root" d
  for d in "$work"/debs/*.deb; do $SUDO dpkg -x "$d" "$root"; done
  # One library tree for the emulated ld.so.
  $SUDO cp -a "$root/lib/." "$root/usr/lib/"
  $SUDO rm -rf "$root/lib"
  $SUDO ln -s usr/lib "$root/lib"
  # The host's 64-bit wineserver serves the 32-bit clients.
  $SUDO rm -f "$root/usr/lib/wine/wineserver" "$root/usr/lib/wine/wineserver32"
  # As libwine's install script does: the mingw zlib1.dll marked as a Wine builtin.
  local in=/usr/i686-w64-mingw32/lib/zlib1.dll
  local out="$root/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
  { head -c 64 "$in"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$in"; } | $SUDO tee "$out" >/dev/null
  $SUDO rm -rf "$(dirname "$ROOT32")"
  $SUDO mkdir -p "$(dirname "$ROOT32")"
  $SUDO mv "$root" "$ROOT32"
  $SUDO rm -rf "$work"
  $SUDO touch "$ROOT32/.gc-ready"
}

# The binfmt entry is machine-wide: it only claims 32-bit x86 executables, which nothing here
# could run before, so the 64-bit loaders other runs use are untouched.
register_binfmt() {
  [ -f "$BINFMT/status" ] || $SUDO mount -t binfmt_misc binfmt_misc "$BINFMT"
  local entry
  for entry in "$BINFMT"/*; do
    [ -f "$entry" ] && [ "$(basename "$entry")" != status ] && [ "$(basename "$entry")" != register ] || continue
    if grep -q "^interpreter .*qemu-i386" "$entry" && grep -q '^magic 7f454c4601010100000000000000000002000300' "$entry"; then
      grep -qx enabled "$entry" || echo 1 | $SUDO tee "$entry" >/dev/null
      return
    fi
  done
  # `echo` without -e: the kernel reads the \x escapes itself.
  echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$QEMU"':F' |
    $SUDO tee "$BINFMT/register" >/dev/null
}

# Made by scripts/wine-prefix.sh like the test prefixes (fonts, CJK replacements, shell
# folders kept inside the prefix), here with the emulated 32-bit Wine.
make_prefix() {
  [ -f "$PREFIX/.gc-ready" ] && return
  env32
  echo "wine32: making the 32-bit prefix $PREFIX" >&2
  rm -rf "$PREFIX"
  bash "$HERE/wine-prefix.sh" "$PREFIX" >&2
  # A plain 32-bit Windows, as the prefix was asked for; anything else means the emulation failed.
  [ -d "$PREFIX/drive_c/windows/system32" ] && [ ! -d "$PREFIX/drive_c/windows/syswow64" ] ||
    { echo "wine32: $PREFIX is not a 32-bit prefix" >&2; rm -f "$PREFIX/.gc-ready"; return 1; }
}

case $cmd in
prepare)
  install_qemu
  # The tree and the binfmt entry are shared by every build tree on the machine.
  $SUDO mkdir -p "$CACHE_DIR/wine32"
  exec 9>"$CACHE_DIR/wine32/.lock"
  flock 9
  make_tree
  register_binfmt
  flock -u 9
  make_prefix
  echo "wine32: ready ($ROOT32, $PREFIX)" >&2
  ;;
start)
  bash "$0" stop "$TREE"
  mkdir -p "$SESSION"
  n=120
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n+1)); done
  setsid Xvfb ":$n" -screen 0 1280x1024x24 -noreset -nolisten tcp </dev/null >/dev/null 2>&1 &
  echo $! > "$SESSION/xvfb.pid"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  echo ":$n" > "$SESSION/display"
  env32
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  # The prefix's own services start once here, not in the first test.
  "$WINELOADER" cmd /c exit </dev/null >/dev/null 2>&1 || true
  echo "wine32: display :$n, wineserver for $PREFIX" >&2
  ;;
stop)
  if [ -f "$SESSION/display" ]; then
    env32
    "$WINESERVER" -k >/dev/null 2>&1 || true
  fi
  if [ -f "$SESSION/xvfb.pid" ]; then kill "$(cat "$SESSION/xvfb.pid")" 2>/dev/null || true; fi
  rm -rf "$SESSION"
  ;;
run)
  env32
  # Wine's helper processes outlive the program and would hold our stdout open.
  out=$(mktemp "${TMPDIR:-/tmp}/gc-wine32.XXXXXX")
  set +e
  "$WINELOADER" "$@" >"$out" 2>&1 </dev/null
  rc=$?
  cat "$out"
  rm -f "$out"
  exit $rc
  ;;
exec)
  env32
  exec "$@"
  ;;
*)
  echo "usage: wine32.sh prepare|start|stop|run|exec TREE ..." >&2
  exit 2
  ;;
esac
