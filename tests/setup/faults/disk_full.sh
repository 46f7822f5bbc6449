#!/usr/bin/env bash
# Runs the disk-full fault test: a size-limited tmpfs, mostly filled, mapped as a Wine
# drive. Needs root for the mount; exits 77 (CTest's skip) when it cannot mount.
#   disk_full.sh TEST_EXE BINARY_DIR
set -u
test_exe=$1
binary=$2
here=$(cd "$(dirname "$0")" && pwd)
prefix=${GC_WINEPREFIX:-$binary/wineprefix}
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: not root, so no size-limited file system can be mounted"
  exit 77
fi
mnt=$(mktemp -d "${TMPDIR:-/tmp}/gc-smalldisk.XXXXXX")
if ! mount -t tmpfs -o size=80m gc-smalldisk "$mnt"; then
  echo "SKIP: mount -t tmpfs was refused"
  rmdir "$mnt"
  exit 77
fi
letter=
for l in s t u v w x y; do
  if [ ! -e "$prefix/dosdevices/$l:" ] && [ ! -L "$prefix/dosdevices/$l:" ]; then letter=$l; break; fi
done
cleanup() {
  [ -n "$letter" ] && rm -f "$prefix/dosdevices/$letter:"
  umount "$mnt" && rmdir "$mnt"
}
trap cleanup EXIT
if [ -z "$letter" ]; then
  echo "no free drive letter in $prefix/dosdevices"
  exit 1
fi
ln -s "$mnt" "$prefix/dosdevices/$letter:"
# 40 MiB stay free: less than the 60 MiB payload, enough for all once the filler goes.
head -c 40M /dev/zero > "$mnt/filler.bin"
echo "small drive $letter: = $mnt ($(df -h --output=size,avail "$mnt" | tail -1))"
GC_FAULT_SMALL_DRIVE="$letter:" GC_BINARY_DIR="$binary" \
  "$here/../../../scripts/wine-run.sh" "$test_exe" --gtest_filter='FaultTest.DiskFull*'
