#!/usr/bin/env bash
# Signs the setup stand-in twice with test certificates made here: once by the signer the tests
# pin, once by another key under the same name and test root (which only the pin tells apart).
# Usage: make-signed-setups.sh FIXTURE.exe OUTPUT_DIR
set -euo pipefail
fixture=$1 out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > leaf.ext <<'EXT'
basicConstraints=CA:FALSE
keyUsage=digitalSignature
extendedKeyUsage=codeSigning
EXT
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 \
  -subj "/CN=Zelquar Test Root" >/dev/null 2>&1
for who in good bad; do
  openssl req -newkey rsa:2048 -nodes -keyout $who.key -out $who.csr \
    -subj "/CN=Velmora Tools/O=Velmora Tools" >/dev/null 2>&1
  openssl x509 -req -in $who.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $who.pem -days 3650 \
    -extfile leaf.ext >/dev/null 2>&1
  cat $who.pem ca.pem > $who-chain.pem
  # The signer refuses to write over an earlier build's output.
  rm -f "$out/zqsetup-$who.exe"
  osslsigncode sign -certs $who-chain.pem -key $who.key -h sha256 -in "$fixture" -out "$out/zqsetup-$who.exe" \
    >/dev/null
done
# The pin: SHA-256 of the signer's public key (DER SubjectPublicKeyInfo).
openssl x509 -in good.pem -pubkey -noout | openssl pkey -pubin -outform DER | sha256sum | cut -d' ' -f1 \
  > "$out/zqsetup-pin.txt"
cp ca.pem "$out/zqsetup-root.pem"
