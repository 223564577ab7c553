#!/bin/sh
# Makes a throw-away test CA, a server certificate signed by it and a second, unrelated CA
# (to prove that verification really refuses). Usage: make_test_certs.sh DIR
# Writes DIR/ca.crt, DIR/ca.key, DIR/server.crt, DIR/server.key, DIR/wrong-ca.crt, and for the
# same key, signed by the test CA: DIR/expired.crt (127.0.0.3, expired a day ago) and
# DIR/addresses.crt (127.0.0.1 and ::1 only, no host name).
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

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out server.key 2>/dev/null

# server_cert NAME CN SUBJECTALTNAME DAYS: NAME.crt for server.key, signed by the test CA.
server_cert() {
  cat > "$1.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$3
EXT
  openssl req -new -key server.key -out "$1.csr" -subj "/CN=$2" 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -days "$4" \
    -extfile "$1.ext" -out "$1.crt" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}

server_cert server localhost "DNS:localhost,DNS:www.localhost,DNS:test.localhost,IP:127.0.0.1,IP:::1" 3
# Only its age is wrong: right CA, right address, server purpose.
server_cert expired 127.0.0.3 "IP:127.0.0.3" -1
# Names no host: what the mail server shows a client that sends no server name (SNI).
server_cert addresses 127.0.0.1 "IP:127.0.0.1,IP:::1" 3
rm -f ca.srl
chmod 644 ca.crt wrong-ca.crt server.crt expired.crt addresses.crt
