#!/usr/bin/env bash
# Runs a Windows program through Wine in the build tree's own prefix.
# GC_WINEPREFIX (set by scripts/test.sh) wins; otherwise the prefix next to the program's build tree.
set -e
if [ -z "${GC_WINEPREFIX:-}" ]; then
  d=$(cd "$(dirname "$1")" && pwd)
  while [ "$d" != "/" ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  GC_WINEPREFIX="$d/wineprefix"
fi
export WINEPREFIX="$GC_WINEPREFIX"
unset WINEARCH
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
if [ ! -f "$WINEPREFIX/.gc-ready" ]; then
  "$(dirname "$0")/wine-prefix.sh" "$WINEPREFIX" >&2
fi
export WINELOADER=/usr/lib/wine/wine64
# Wine's helper processes (services, explorer) outlive the program and would inherit
# our stdout, making the caller wait for them: route output through a file instead.
out=$(mktemp "${TMPDIR:-/tmp}/gc-wine.XXXXXX")
set +e
/usr/lib/wine/wine64 "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
exit $rc
