#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail
PKGS=(locales cmake g++ ninja-build pkg-config qt6-base-dev qt6-serialport-dev libqt6serialport6
      nlohmann-json3-dev libgtest-dev libgmock-dev socat python3 python3-pymodbus python3-serial
      python3-serial-asyncio mbpoll libmodbus-dev xvfb xauth ccache clang libclang-rt-14-dev
      lld llvm fonts-dejavu-core fonts-dejavu-extra jwm x11-utils x11-xserver-utils)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A German locale lets the tests check that numbers keep their "." whatever the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "note: de_DE.UTF-8 could not be made; that check is skipped"
fi
