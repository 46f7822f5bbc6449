#!/usr/bin/env bash
# Fuzzes the parsers that meet planted bytes: package block, uninstaller record, skin
# pack and its PNG images, SMBIOS tables, ZIP headers (tests/common/fuzz_run.sh builds and runs the targets).
# Usage: run.sh [seconds per target, default 60] [target...]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../../.." && pwd)
OUT_NAME=fuzz-setup
DEFAULT_TARGETS="package record skin png smbios zip"
SOURCES="$HERE/fuzz_targets.cpp $ROOT/setup/package_block.cpp $ROOT/setup/startup_settings.cpp
  $ROOT/setup/zip_format.cpp
  $ROOT/ui/uir_pack.cpp $ROOT/ui/uir_document.cpp $ROOT/ui/png_decode.cpp $ROOT/net/machine_identity.cpp $ROOT/base/base64.cpp
  $ROOT/base/json.cpp $ROOT/base/md5.cpp"
LIBS=-lz
declare -A CHECK=([package]=CheckPackageBlockInput [record]=CheckUninstallerRecordInput
  [skin]=CheckSkinPackInput [png]=CheckSkinImageInput [smbios]=CheckSmbiosInput [zip]=CheckZipHeadersInput)
RUN_OPTIONS="-max_len=8192 -rss_limit_mb=1024"
source "$ROOT/tests/common/fuzz_run.sh"
