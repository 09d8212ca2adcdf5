# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that build (Debian 12).
#   ensure_packages PKG... [--locales NAME.UTF-8...]
# looks once for every package not installed and every locale not generated
# yet, then installs and generates them all: as root directly, otherwise
# through sudo. Where neither is possible it names everything missing and the
# one command that installs it, and ends the script with status 1. A script
# names everything it will need in one call, so nobody is sent round twice.

# What building the program takes; libqt6svg6 draws the window's icon.
# libssl-dev: the publisher asks OpenSSL (under libmosquitto) why a TLS
# handshake failed, so the operator reads which check it was. libcurl sends
# the notifications (SMTP with TLS, HTTP push and the heartbeat); Qt
# Multimedia plays the horn where a sound device exists.
build_packages=(build-essential cmake qt6-base-dev qt6-serialport-dev qt6-qpa-plugins
                libqt6svg6 libqcustomplot-dev libmosquitto-dev libssl-dev
                libcurl4-openssl-dev qt6-multimedia-dev)
# What running the tests takes beside: a display server for the window tests,
# their fonts, mosquitto, the broker the publishing tests start, and openssl,
# the tool the TLS test makes its certificates with; poppler-utils, whose
# pdftotext and pdfinfo read the calibration certificates back; faketime,
# under which the alarm clock test sets a process's wall clock back and
# forward; python3-aiosmtpd, the mail server the notification tests send to.
test_packages=(xvfb xauth fonts-dejavu-core fonts-dejavu-extra mosquitto openssl poppler-utils
               faketime python3-aiosmtpd)
# The locales with a decimal comma the tests switch to (and that the suite is
# checked in); generating them needs the package locales.
test_locales=(de_DE.UTF-8 sv_SE.UTF-8)
locale_packages=(locales libc-l10n)

ensure_packages() {
  local packages=() locales=() p l
  while (($#)); do
    if [ "$1" = --locales ]; then
      shift
      locales=("$@")
      break
    fi
    packages+=("$1")
    shift
  done
  local missing=() missing_locales=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  for p in "${locales[@]}"; do
    # "locale -a" spells de_DE.UTF-8 as de_DE.utf8.
    locale -a 2>/dev/null | grep -qix "${p%%.*}.utf8" || missing_locales+=("$p")
  done
  ((${#missing[@]} + ${#missing_locales[@]})) || return 0

  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      # Everything in one command for root to run.
      local steps=()
      ((${#missing[@]})) &&
        steps+=("apt-get update" "apt-get install --no-install-recommends ${missing[*]}")
      for l in "${missing_locales[@]}"; do
        steps+=("localedef -i ${l%%.*} -f UTF-8 $l")
      done
      local all="${steps[0]}" i
      for ((i = 1; i < ${#steps[@]}; ++i)); do
        all+=" && ${steps[i]}"
      done
      ((${#missing[@]})) && echo "Missing packages: ${missing[*]}" >&2
      ((${#missing_locales[@]})) && echo "Missing locales: ${missing_locales[*]}" >&2
      echo "Install them as root, then run this again:" >&2
      echo "  su -c '$all'" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    # sudo leaves the caller's environment behind: the frontend goes on the
    # command line it runs.
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "${missing[@]}"
  fi
  if ((${#missing_locales[@]})); then
    echo "Generating locales: ${missing_locales[*]}"
    for l in "${missing_locales[@]}"; do
      $sudo localedef -i "${l%%.*}" -f UTF-8 "$l"
    done
  fi
}
