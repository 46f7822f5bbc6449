#!/usr/bin/env bash
# gcpack as a release engineer uses it, on the real setup program and payload: --help,
# --version, exit codes, refusals that leave no file, and --sign with a test CA made
# here (certificate and key, and a password-protected PKCS#12). Leaves in OUT what the
# deployment test runs under Wine: signed.exe, tampered.exe and root.cer.
#   signing_test.sh GCPACK IMAGE CONFIG PAYLOAD OUT
set -uo pipefail
gcpack=$1 image=$2 config=$3 payload=$4 out=$5
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# expect CODE WHAT -- command...: runs it, keeps stdout/stderr in $out/last.{out,err}
expect() {
  local code=$1 what=$2; shift 3
  "$@" >"$out/last.out" 2>"$out/last.err"
  local rc=$?
  [ "$rc" = "$code" ] || fail "$what: exit $rc, expected $code: $(cat "$out/last.err")"
}
contains() {  # FILE TEXT WHAT
  grep -qF -- "$2" "$1" || fail "$3: \"$2\" not in $(basename "$1"): $(head -c 600 "$1")"
}
no_output() {  # FILE WHAT
  for f in "$1" "$1.gcpack-partial" "$1.gcpack-unsigned"; do [ ! -e "$f" ] || fail "$2: $f left behind"; done
}

rm -rf "$out"
mkdir -p "$out/pki"

# --- the command line ---
expect 0 "--help" -- "$gcpack" --help
contains "$out/last.out" "exit codes: 0 made" "--help"
contains "$out/last.out" "--sign" "--help"
expect 0 "--version" -- "$gcpack" --version
contains "$out/last.out" "gcpack 1." "--version"
expect 2 "unknown argument" -- "$gcpack" --frobnicate
contains "$out/last.err" "unknown argument --frobnicate" "unknown argument"
expect 2 "missing value" -- "$gcpack" --image
expect 2 "no output named" -- "$gcpack" --image "$image" --folder "$payload"
expect 2 "signing options without --sign" -- "$gcpack" --image "$image" --folder "$payload" --cert x -o "$out/x.exe"

# --- refusals: exit 1, the reason on stderr, no file ---
printf '{"mode":1,"lastrun":"zembra.exe"}' >"$out/lastrun.json"
expect 1 "lastrun not in the payload" -- "$gcpack" --image "$image" --config "$out/lastrun.json" --folder "$payload" \
  -o "$out/refused.exe"
contains "$out/last.err" '"lastrun" names "zembra.exe", which is not in the payload' "lastrun refusal"
no_output "$out/refused.exe" "lastrun refusal"
printf '{"mode":1,"shortcut":{"desktop":[{"file":"bin/zembraGC.exe","name":"x"}]}}' >"$out/shortcut.json"
expect 1 "shortcut target not in the payload" -- "$gcpack" --image "$image" --config "$out/shortcut.json" \
  --folder "$payload" -o "$out/refused.exe"
contains "$out/last.err" 'shortcut "desktop" entry 0 "file" names "bin/zembraGC.exe"' "shortcut refusal"
no_output "$out/refused.exe" "shortcut refusal"
printf '{"mode":1,"lastrun":"zembraGC.exe","colour":"red"}' >"$out/unknown.json"
expect 0 "unknown key" -- "$gcpack" --image "$image" --config "$out/unknown.json" --folder "$payload" -o "$out/warned.exe"
contains "$out/last.err" 'warning: configuration: unknown key "colour"' "unknown key"
# A failed signing replaces nothing: the earlier output stays as it was.
cp "$out/warned.exe" "$out/keep.exe"
expect 1 "missing key file" -- "$gcpack" --image "$image" --config "$config" --folder "$payload" --sign \
  --cert "$out/pki/none.pem" --key "$out/pki/none.key" -o "$out/keep.exe"
cmp -s "$out/warned.exe" "$out/keep.exe" || fail "a refused signing changed the existing output"

# --- a test CA and a code-signing certificate below it ---
cd "$out/pki"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -sha256 -keyout root.key -out root.pem \
  -subj "/CN=GC Release Test Root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -sha256 -keyout signer.key -out signer.csr -subj "/CN=GC Release Test Publisher" \
  2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA root.pem -CAkey root.key -CAcreateserial -days 30 -sha256 -extfile signer.ext \
  -out signer.pem 2>/dev/null
cat signer.pem root.pem >chain.pem
export GC_TEST_P12_PASSWORD='s3cret with blanks'
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile root.pem -passout env:GC_TEST_P12_PASSWORD \
  -out signer.p12
openssl x509 -in root.pem -outform DER -out "$out/root.cer"
cd "$out"

# --- signing: certificate and key ---
expect 0 "--sign with certificate and key" -- "$gcpack" --image "$image" --config "$config" --folder "$payload" \
  --sign --cert pki/chain.pem --key pki/signer.key --description "Sorvu setup" -o "$out/signed.exe"
contains "$out/last.out" "signed" "signing report"
[ ! -e "$out/signed.exe.gcpack-partial" ] && [ ! -e "$out/signed.exe.gcpack-unsigned" ] || fail "signing left a temporary file"
osslsigncode verify -CAfile pki/root.pem -in "$out/signed.exe" >"$out/verify-signed.txt" 2>&1 ||
  fail "osslsigncode verify refuses the signed installer: $(tail -5 "$out/verify-signed.txt")"
contains "$out/verify-signed.txt" "Signature verification: ok" "verify"
expect 0 "--inspect signed" -- "$gcpack" --inspect "$out/signed.exe"
contains "$out/last.out" "signature: present" "inspect signed"
contains "$out/last.out" "the program image and the whole package block" "inspect signed"
contains "$out/last.out" "entries (" "inspect signed still finds the archive"
expect 0 "unsigned build" -- "$gcpack" --image "$image" --config "$config" --folder "$payload" -o "$out/unsigned.exe"
expect 0 "--inspect unsigned" -- "$gcpack" --inspect "$out/unsigned.exe"
contains "$out/last.out" "signature: none" "inspect unsigned"
# The signature follows the unsigned installer unchanged.
size=$(stat -c %s "$out/unsigned.exe")
python3 - "$out/unsigned.exe" "$out/signed.exe" <<'PY' || fail "the signed file does not start with the unsigned installer"
import struct, sys
u = open(sys.argv[1], "rb").read()
s = open(sys.argv[2], "rb").read()
pe = struct.unpack_from("<I", u, 0x3C)[0]
opt = pe + 24
magic = struct.unpack_from("<H", u, opt)[0]
entry = opt + (128 if magic == 0x10B else 144)
skip = set(range(opt + 64, opt + 68)) | set(range(entry, entry + 8))
diff = [i for i in range(len(u)) if u[i] != s[i] and i not in skip]
sys.exit(1 if diff or len(s) <= len(u) else 0)
PY

# One byte of the archive changed: the signature no longer verifies.
cp "$out/signed.exe" "$out/tampered.exe"
python3 - "$out/tampered.exe" "$size" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, "rb").read())
data[size - 200] ^= 0x01  # inside the archive's central directory
open(path, "wb").write(data)
PY
if osslsigncode verify -CAfile pki/root.pem -in "$out/tampered.exe" >"$out/verify-tampered.txt" 2>&1; then
  fail "osslsigncode verify accepts the tampered installer"
fi

# --- signing: PKCS#12 with its password from the environment ---
expect 0 "--sign with PKCS#12" -- "$gcpack" --image "$image" --config "$config" --folder "$payload" \
  --sign --pkcs12 pki/signer.p12 --password-env GC_TEST_P12_PASSWORD -o "$out/signed-p12.exe"
osslsigncode verify -CAfile pki/root.pem -in "$out/signed-p12.exe" >/dev/null 2>&1 || fail "PKCS#12 signature does not verify"
GC_TEST_P12_PASSWORD=wrong expect 1 "wrong password" -- "$gcpack" --image "$image" --config "$config" \
  --folder "$payload" --sign --pkcs12 pki/signer.p12 --password-env GC_TEST_P12_PASSWORD -o "$out/wrong.exe"
no_output "$out/wrong.exe" "wrong password"
expect 1 "unset password variable" -- "$gcpack" --image "$image" --config "$config" --folder "$payload" \
  --sign --pkcs12 pki/signer.p12 --password-env GC_TEST_NO_SUCH_VARIABLE -o "$out/unset.exe"
contains "$out/last.err" "GC_TEST_NO_SUCH_VARIABLE" "unset password variable"
no_output "$out/unset.exe" "unset password variable"
if grep -rqF "s3cret" "$out"/*.txt "$out"/last.* 2>/dev/null; then fail "the password appears in an output"; fi

# --- a time stamp from a loopback RFC 3161 authority; an unreachable one refuses ---
mkdir -p "$out/tsa"
openssl req -x509 -newkey rsa:2048 -nodes -days 30 -sha256 -keyout "$out/tsa/tsa.key" -out "$out/tsa/tsa.pem" \
  -subj "/CN=GC Release Test TSA" -addext "basicConstraints=critical,CA:FALSE" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=critical,timeStamping" 2>/dev/null
printf '[ tsa ]\ndefault_tsa = tsa_config\n[ tsa_config ]\nserial = ./serial\nsigner_digest = sha256\n%s\n' \
  'default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256' >"$out/tsa/tsa.cnf"
echo 01 >"$out/tsa/serial"
python3 "$(dirname "$0")/tsa_server.py" "$out/tsa" &
tsa_pid=$!
trap 'kill $tsa_pid 2>/dev/null' EXIT
for _ in $(seq 50); do [ -f "$out/tsa/port" ] && break; sleep 0.1; done
expect 0 "--sign with --timestamp" -- "$gcpack" --image "$image" --config "$config" --folder "$payload" \
  --sign --cert pki/chain.pem --key pki/signer.key --timestamp "http://127.0.0.1:$(cat "$out/tsa/port")/" \
  -o "$out/stamped.exe"
osslsigncode verify -CAfile pki/root.pem -TSA-CAfile "$out/tsa/tsa.pem" -in "$out/stamped.exe" \
  >"$out/verify-stamped.txt" 2>&1 || fail "the time-stamped installer does not verify"
contains "$out/verify-stamped.txt" "Timestamp Server Signature verification: ok" "time stamp"
kill $tsa_pid 2>/dev/null
wait $tsa_pid 2>/dev/null
expect 1 "unreachable time-stamp authority" -- "$gcpack" --image "$image" --config "$config" --folder "$payload" \
  --sign --cert pki/chain.pem --key pki/signer.key --timestamp "http://127.0.0.1:$(cat "$out/tsa/port")/" \
  -o "$out/unstamped.exe"
no_output "$out/unstamped.exe" "unreachable time-stamp authority"

rm -f "$out/last.out" "$out/last.err"
if [ "$failures" -ne 0 ]; then echo "$failures failures" >&2; exit 1; fi
echo "signing test passed"
