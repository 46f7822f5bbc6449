#!/usr/bin/env bash
# Prepares a fresh Debian 12 machine (as root) for building and testing.
# Idempotent: a second run only checks and returns quickly.
set -euo pipefail

CACHE_DIR="${GC_CACHE_DIR:-/var/cache/gcsetup}"
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

PKGS=(
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev
  wine wine64 xvfb xauth fonts-wine fonts-wqy-microhei
  libxrender1 libxcomposite1 libxi6 libxfixes3 libxrandr2 libxcursor1 libxinerama1 libxxf86vm1
  xcompmgr imagemagick xdotool
  cmake ninja-build googletest dpkg-dev
  nginx aria2 curl zip unzip p7zip-full librsvg2-bin
  python3 python3-cryptography zlib1g-dev libminizip-dev osslsigncode openssl
)

# The 32-bit product is cross-built; tests run its 64-bit twin under wine64,
# because these machines' kernels cannot execute 32-bit Linux binaries (wine32).
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SRC_LIST=/etc/apt/sources.list.d/gcsetup-src.sources
if [ ! -f "$SRC_LIST" ]; then
  # Same archive and suite as the existing binary entry.
  $SUDO bash -c "cat > $SRC_LIST" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ -n "${need_update:-}" ]; then
  $SUDO apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# nginx is started by tests with their own config; keep the system service off.
if command -v systemctl >/dev/null 2>&1; then systemctl disable --now nginx >/dev/null 2>&1 || true; fi

# zlib sources for minizip (unzip.c, ioapi.c, iowin32.c), kept outside the tree.
if [ ! -f "$CACHE_DIR/zlib/contrib/minizip/iowin32.c" ]; then
  $SUDO mkdir -p "$CACHE_DIR"
  tmp=$(mktemp -d)
  ( cd "$tmp" && apt-get source --download-only zlib >/dev/null && dpkg-source -x --no-check zlib_*.dsc zsrc >/dev/null )
  $SUDO rm -rf "$CACHE_DIR/zlib"
  $SUDO mv "$tmp/zsrc" "$CACHE_DIR/zlib"
  rm -rf "$tmp"
fi
echo "setup: ok (zlib sources in $CACHE_DIR/zlib)"
