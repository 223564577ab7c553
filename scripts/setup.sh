#!/usr/bin/env bash
# Installs every Debian package that building and testing Telvorix Tessaline needs.
# Does nothing when everything is already there. Needs root or sudo.
set -euo pipefail

BUILD_PKGS=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev
  libcurl4-gnutls-dev libgnutls28-dev libssl-dev libetpan-dev libgmime-3.0-dev libgumbo-dev
  libcups2-dev libserialport-dev poppler-utils libpcre2-dev
  libgtest-dev libgmock-dev libbenchmark-dev adwaita-icon-theme
)
TEST_PKGS=(
  python3 openssl ca-certificates curl socat
  dovecot-imapd dovecot-pop3d
  cups cups-client cups-bsd cups-ipp-utils printer-driver-cups-pdf
  xvfb xauth trayer xdotool fonts-dejavu-core fonts-liberation
  default-jdk-headless proj-bin procps psmisc
)

want=("${BUILD_PKGS[@]}")
if [ "${1:-}" != "--build-only" ]; then want+=("${TEST_PKGS[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# Services in these packages must not start on their own: the tests run their own instances.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
