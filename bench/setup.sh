#!/usr/bin/env bash
# Installs what the benchmarks need beyond scripts/setup.sh (the comparison peers and
# tools). Idempotent: a second run only checks and returns quickly.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
PKGS=(nsis hyperfine aria2 nginx curl unzip p7zip-full python3)
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The NSIS peer needs the 64-bit Unicode stubs (Target amd64-unicode).
if ! ls /usr/share/nsis/Stubs/zlib-amd64-unicode >/dev/null 2>&1; then
  echo "bench/setup.sh: this nsis package has no amd64-unicode stubs" >&2
  exit 1
fi
echo "benchmark tools ready"
