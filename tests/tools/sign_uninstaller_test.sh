#!/usr/bin/env bash
# The uninstaller an install of the signed installer wrote (copied out by the deployment
# test) is a clean unsigned PE: objdump shows an empty certificate-table entry, the
# checksum in the header is the file's, and osslsigncode signs it.
#   sign_uninstaller_test.sh SIGNING_DIR
set -uo pipefail
dir=$1
file=$dir/unins000.exe
[ -f "$file" ] || { echo "FAIL: $file missing: the deployment test did not get to write it" >&2; exit 1; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)
"$objdump" -p "$file" >"$dir/unins000-headers.txt" 2>&1 || fail "objdump cannot read it"
grep -qE "^Entry 4 0+ 0+ Security Directory" "$dir/unins000-headers.txt" ||
  fail "certificate-table entry not empty: $(grep 'Entry 4' "$dir/unins000-headers.txt")"
# The loader's checksum, computed here independently of the program's own code.
python3 - "$file" <<'PY' || fail "the checksum in the header is not the file's"
import struct, sys
data = open(sys.argv[1], "rb").read()
field = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 64
stored = struct.unpack_from("<I", data, field)[0]
padded = data[:field] + b"\0\0\0\0" + data[field + 4:] + (b"\0" if len(data) % 2 else b"")
total = 0
for (word,) in struct.iter_unpack("<H", padded):
    total += word
    total = (total & 0xFFFF) + (total >> 16)
computed = ((total & 0xFFFF) + (total >> 16)) + len(data)
if stored != computed:
    print("header %08X, file %08X" % (stored, computed), file=sys.stderr)
    sys.exit(1)
PY
rm -f "$dir/unins000-signed.exe"
osslsigncode sign -certs "$dir/pki/chain.pem" -key "$dir/pki/signer.key" -h sha256 -in "$file" \
  -out "$dir/unins000-signed.exe" >"$dir/unins000-sign.txt" 2>&1 || fail "osslsigncode sign refuses it: $(cat "$dir/unins000-sign.txt")"
osslsigncode verify -CAfile "$dir/pki/root.pem" -in "$dir/unins000-signed.exe" >/dev/null 2>&1 ||
  fail "the re-signed uninstaller does not verify"
if [ "$failures" -ne 0 ]; then exit 1; fi
echo "uninstaller signs cleanly"
