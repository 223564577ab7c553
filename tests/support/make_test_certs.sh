#!/bin/sh
# Makes a throw-away test CA, a server certificate signed by it and a second, unrelated CA
# (to prove that verification really refuses). Usage: make_test_certs.sh DIR
# Writes DIR/ca.crt, DIR/ca.key, DIR/server.crt, DIR/server.key, DIR/wrong-ca.crt, and
# DIR/expired.crt: the server key, signed by the test CA for 127.0.0.3, expired a day ago.
# Every host name is listed explicitly: OpenSSL does not match *.localhost for other.localhost.
set -eu
dir=${1:?usage: make_test_certs.sh DIR}
mkdir -p "$dir"
cd "$dir"
umask 077

ec="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"

make_ca() { # name, common name
  openssl req -x509 -new $ec -keyout "$1.key" -out "$1.crt" -days 3 -subj "/CN=$2" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

make_ca ca "Tessaline Test CA"
make_ca wrong-ca "Unrelated Test CA"

cat > server.ext <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,DNS:www.localhost,DNS:test.localhost,IP:127.0.0.1,IP:::1
EXT
openssl req -new $ec -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 3 \
  -extfile server.ext -out server.crt 2>/dev/null

# Only its age is wrong: right CA, right address, server purpose.
cat > expired.ext <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.3
EXT
openssl req -new -key server.key -out expired.csr -subj "/CN=127.0.0.3" 2>/dev/null
openssl x509 -req -in expired.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days -1 \
  -extfile expired.ext -out expired.crt 2>/dev/null
rm -f server.csr server.ext expired.csr expired.ext ca.srl
chmod 644 ca.crt wrong-ca.crt server.crt expired.crt
