#!/usr/bin/env bash
# Creates a Wine prefix for tests: fonts, CJK replacements, Desktop/Documents kept inside the prefix.
set -euo pipefail
PREFIX="$1"
export WINEPREFIX="$PREFIX" WINEDEBUG=-all
# The host's 64-bit Wine, unless the caller set up the emulated 32-bit one (scripts/wine32.sh
# exports WINEARCH=win32 with its own WINELOADER and WINESERVER).
if [ "${WINEARCH:-}" = win32 ]; then
  server="$WINESERVER"
else
  unset WINEARCH
  export WINELOADER=/usr/lib/wine/wine64
  server=wineserver
fi
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
[ -f "$PREFIX/.gc-ready" ] && exit 0
mkdir -p "$PREFIX"
"$WINELOADER" wineboot -i >/dev/null 2>&1 || true
"$server" -w
mkdir -p "$PREFIX/drive_c/windows/Fonts"
cp -n /usr/share/wine/fonts/* "$PREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# Wine links the user's shell folders to $HOME; keep everything inside the prefix.
for u in "$PREFIX"/drive_c/users/*; do
  for f in Desktop Documents Downloads Music Pictures Videos Templates; do
    if [ -L "$u/$f" ]; then rm -f "$u/$f"; mkdir -p "$u/$f"; fi
  done
done
reg="$PREFIX/fonts.reg"
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for n in "Microsoft YaHei" "微软雅黑" "SimSun" "宋体" "NSimSun" "新宋体" "SimHei" "黑体" "Microsoft YaHei UI"; do
    printf '"%s"="WenQuanYi Micro Hei"\r\n' "$n"
  done
  printf '\r\n'
} | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } > "$reg"
"$WINELOADER" regedit /S "$reg" >/dev/null 2>&1
"$server" -w
touch "$PREFIX/.gc-ready"
echo "wine prefix ready: $PREFIX"
