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
ensure_packages locales libc-l10n
ensure_locales de_DE.UTF-8 sv_SE.UTF-8
scripts/setup.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
