#!/usr/bin/env bash
# Test fixture: a release signed with a throwaway certificate authority, made
# by scripts/release as a publisher makes one. The tests of the signatures and
# the install from the signed package read it.
#
#     signed-release.sh SOURCE_DIR SCRATCH_DIR
#
# SCRATCH_DIR/certs   ca.pem (the authority), signer.pfx, password.txt
# SCRATCH_DIR/build   the release's build tree (kept: later runs build on it)
# SCRATCH_DIR/dist    what scripts/release wrote
set -euo pipefail
source_dir="$1"
scratch="$2"
certs="$scratch/certs"

# A fresh authority each run: nothing outside this folder ever trusts it.
rm -rf "$certs"
mkdir -p "$certs"
cd "$certs"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "/CN=Tavrin Test Authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr -subj "/CN=Tavrin Test Code Signing" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >signer.ext
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out signer.pem -days 2 \
    -extfile signer.ext 2>/dev/null
printf 'a throwaway password\n' >password.txt
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.pfx -passout file:password.txt

env -u TAVRIN_ATTACH_SIGNATURES -u TAVRIN_TSA_URL \
    TAVRIN_SIGN_PFX="$certs/signer.pfx" TAVRIN_SIGN_PASSWORD_FILE="$certs/password.txt" \
    TAVRIN_RELEASE_BUILD_DIR="$scratch/build" TAVRIN_DIST_DIR="$scratch/dist" TAVRIN_RELEASE_INCREMENTAL=1 \
    "$source_dir/scripts/release"
