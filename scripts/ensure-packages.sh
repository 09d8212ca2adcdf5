# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that build (Debian 12). ensure_packages PKG... installs
# those not installed yet, through sudo when not run as root.

# What building the program takes.
build_packages=(build-essential cmake qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
                libqcustomplot-dev libmosquitto-dev)

ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
