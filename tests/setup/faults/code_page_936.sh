#!/usr/bin/env bash
# Runs the archive interoperability test again as on a Chinese Windows: ANSI code page 936,
# where names without the UTF-8 flag are read as GBK. Wine takes the code page from the
# Unix locale, which must exist for Wine to encode Chinese file names; it is compiled
# into the build tree. Exits 77 (CTest's skip) when it cannot be made.
#   code_page_936.sh TEST_EXE BINARY_DIR
set -u
test_exe=$1
binary=$2
here=$(cd "$(dirname "$0")" && pwd)
locales="$binary/tests/setup/faults-locale"
mkdir -p "$locales"
if [ ! -d "$locales/zh_CN.UTF-8" ] && ! localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8" >/dev/null 2>&1; then
  echo "SKIP: localedef cannot make the zh_CN.UTF-8 locale (package locales missing?)"
  exit 77
fi
LOCPATH="$locales" LC_ALL=zh_CN.UTF-8 GC_FAULT_CODE_PAGE=936 GC_BINARY_DIR="$binary" \
  "$here/../../../scripts/wine-run.sh" "$test_exe" --gtest_filter='FaultTest.ArchivesFromOtherZipTools*'
