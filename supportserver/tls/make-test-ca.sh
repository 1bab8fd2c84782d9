#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
#
# TEST MATERIAL ONLY.  Makes a throw-away certificate authority and a server
# certificate for localhost, 127.0.0.1 and ::1, for running the reference
# support server with --tls in tests.  Nothing here is meant to be trusted
# outside a test: the keys are unencrypted and the CA signs anything.
#
# Usage: make-test-ca.sh DIR
# Creates in DIR: ca.pem ca.key server.pem server.key
# Clients trust the server with SSL_CERT_FILE=DIR/ca.pem.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
dir=$1
mkdir -p "$dir"
cd "$dir"

# Made fresh for each test run, so a short validity is enough.
days=30

openssl req -x509 -new -newkey rsa:2048 -nodes -sha256 -days "$days" \
    -keyout ca.key -out ca.pem \
    -subj "/O=Tarvo Test Material/CN=Tarvo Test CA (do not trust)" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

openssl req -new -newkey rsa:2048 -nodes -sha256 \
    -keyout server.key -out server.csr \
    -subj "/O=Tarvo Test Material/CN=localhost" 2>/dev/null

cat > server.ext <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1
EXT

openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
    -days "$days" -sha256 -extfile server.ext -out server.pem 2>/dev/null

rm -f server.csr server.ext ca.srl
chmod 600 ca.key server.key
echo "$dir"
