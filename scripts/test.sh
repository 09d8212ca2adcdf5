#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, builds and runs every test. Tests run headless and keep their
# settings in temporary folders. They pass in the machine's locale, whatever
# it is; the locales with a decimal comma that some tests switch to (and
# that the suite is checked in: LANG=de_DE.UTF-8 scripts/test.sh) are
# generated here.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh
# Everything at once, so a user without sudo is told all of it in one message.
ensure_packages "${build_packages[@]}" "${test_packages[@]}" "${locale_packages[@]}" \
  --locales "${test_locales[@]}"
scripts/setup.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
