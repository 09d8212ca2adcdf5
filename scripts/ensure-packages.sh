# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that build (Debian 12). ensure_packages PKG... installs
# those not installed yet, through sudo when not run as root.

# What building the program takes.
build_packages=(build-essential cmake qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
                libqcustomplot-dev)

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
