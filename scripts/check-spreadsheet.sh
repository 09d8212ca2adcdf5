#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the README's recipe for opening a log in a spreadsheet with the
# spreadsheet itself: installs LibreOffice Calc without its windows (Debian 12)
# when missing, then builds and runs tst_spreadsheet, which imports logs
# written in three locales with the README's settings and compares every cell.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh

ensure_packages "${build_packages[@]}" libreoffice-calc-nogui

# The test is only built where soffice is found, so configure again.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tst_spreadsheet
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -R '^tst_spreadsheet$'
