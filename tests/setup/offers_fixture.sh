#!/usr/bin/env bash
# The offer tests' world: signed test installers and the loopback stand-in service.
#   offers_fixture.sh start OUT INSTALLER   make keys, certificates and the four installers
#                                           in OUT/files, then start the service
#   offers_fixture.sh stop OUT              stop the service
# Keys and certificates are made fresh on every start and live only in OUT.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cmd=$1 out=$2

if [ "$cmd" = stop ]; then
  if [ -f "$out/pid" ]; then kill "$(cat "$out/pid")" 2>/dev/null || true; rm -f "$out/pid"; fi
  exit 0
fi

installer=$3
if [ -f "$out/pid" ]; then kill "$(cat "$out/pid")" 2>/dev/null || true; fi
rm -rf "$out"
mkdir -p "$out/files" "$out/pki"
cd "$out/pki"

# A root and a code-signing certificate below it; "trusted" is imported by the test,
# "stranger" never is.
for ca in trusted stranger; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -sha256 -keyout "$ca-root.key" -out "$ca-root.pem" \
    -subj "/CN=GC Offer Test Root ($ca)" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -sha256 -keyout "$ca-signer.key" -out "$ca-signer.csr" \
    -subj "/CN=GC Offer Test Publisher ($ca)" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
  openssl x509 -req -in "$ca-signer.csr" -CA "$ca-root.pem" -CAkey "$ca-root.key" -CAcreateserial -days 30 \
    -sha256 -extfile signer.ext -out "$ca-signer.pem" 2>/dev/null
  cat "$ca-signer.pem" "$ca-root.pem" >"$ca-chain.pem"
done
openssl x509 -in trusted-root.pem -outform DER -out "$out/trusted-root.cer"

sign() {  # sign CA IN OUT
  osslsigncode sign -certs "$1-chain.pem" -key "$1-signer.key" -h sha256 -n "GC offer test" \
    -in "$2" -out "$3" >/dev/null
}
cp "$installer" "$out/files/unsigned.exe"
sign trusted "$installer" "$out/files/signed.exe"
sign stranger "$installer" "$out/files/stranger.exe"
# One byte of the code changed after signing: the signature no longer matches the file.
cp "$out/files/signed.exe" "$out/files/tampered.exe"
python3 - "$out/files/tampered.exe" <<'PY'
import sys
p = sys.argv[1]
data = bytearray(open(p, "rb").read())
data[0x600] ^= 0xFF
open(p, "wb").write(data)
PY
osslsigncode verify -CAfile trusted-root.pem -in "$out/files/signed.exe" >"$out/verify-signed.txt" 2>&1 || true

cd "$out"
nohup python3 "$here/offers_server.py" --dir "$out" >"$out/server.out" 2>&1 &
echo $! >"$out/pid"
for _ in $(seq 50); do [ -f "$out/port" ] && exit 0; sleep 0.1; done
echo "stand-in service did not start" >&2
exit 1
