# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that build (Debian 12). ensure_packages PKG... installs
# those not installed yet: as root directly, otherwise through sudo. Where
# neither is possible it names what is missing and how to install it, and
# ends the script with status 1.

# What building the program takes; libqt6svg6 draws the window's icon.
# libssl-dev: the publisher asks OpenSSL (under libmosquitto) why a TLS
# handshake failed, so the operator reads which check it was.
build_packages=(build-essential cmake qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
                libqt6svg6 libqcustomplot-dev libmosquitto-dev libssl-dev)

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "Missing packages: ${missing[*]}" >&2
      echo "Install them as root, then run this again:" >&2
      echo "  su -c 'apt-get install --no-install-recommends ${missing[*]}'" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# ensure_locales NAME.UTF-8... generates those of the locales that the machine
# does not have yet (the tests are run in other locales than the machine's
# own too). Needs the package locales.
ensure_locales() {
  local missing=() l
  for l in "$@"; do
    # "locale -a" spells de_DE.UTF-8 as de_DE.utf8.
    locale -a 2>/dev/null | grep -qix "${l%%.*}.utf8" || missing+=("$l")
  done
  if ((${#missing[@]})); then
    echo "Generating locales: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    for l in "${missing[@]}"; do
      $sudo localedef -i "${l%%.*}" -f UTF-8 "$l"
    done
  fi
}
