#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what packaging needs (Debian 12), builds the program into build/ and
# makes the Debian package there: build/qev_VERSION_ARCH.deb.
# dpkg-shlibdeps (dpkg-dev) finds the libraries the package depends on; file
# tells it which installed files are programs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh

ensure_packages "${build_packages[@]}" dpkg-dev file

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the package holds; tests and benchmarks are not built for it.
cmake --build build -j"$(nproc)" --target qev modsim icons
cd build
cpack -G DEB
