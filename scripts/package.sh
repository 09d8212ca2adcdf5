#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what packaging needs (Debian 12), builds the program into build/,
# makes the Debian package there (build/qev_VERSION-1_ARCH.deb) and checks it
# with lintian: any error fails, warnings are shown.
# dpkg-shlibdeps (dpkg-dev) finds the libraries the package depends on; file
# tells it which installed files are programs.
#
# The package names its maintainer: QEV_MAINTAINER="Name <address>" (kept in
# build/ after), else Debian's DEBFULLNAME and DEBEMAIL, else git's user.name
# and user.email, else a neutral placeholder.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh

ensure_packages "${build_packages[@]}" dpkg-dev file lintian man-db

config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -n "${QEV_MAINTAINER:-}" ] && config+=("-DQEV_MAINTAINER=$QEV_MAINTAINER")
cmake -S . -B build "${config[@]}" >/dev/null
echo "Maintainer: $(sed -n 's/^QEV_MAINTAINER_IN_USE:INTERNAL=//p' build/CMakeCache.txt)" \
  "(QEV_MAINTAINER='Name <address>' scripts/package.sh names another)"
# Only what the package holds; tests and benchmarks are not built for it.
cmake --build build -j"$(nproc)" --target qev modsim icons docs
# The manual page renders without a complaint from man.
man --warnings -l build/docs/qev.1.gz >/dev/null
cd build
cpack -G DEB
deb="qev_$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' CMakeCache.txt)-1_$(dpkg --print-architecture).deb"
echo "lintian $deb:"
# Errors fail the script; warnings and notes are shown, not fatal.
lintian --fail-on error --info "$deb"
# How to install it: as root, or through sudo where there is one.
install="apt install ./build/$deb"
[ "$(id -u)" -eq 0 ] || install="sudo $install"
echo "Made build/$deb; install it with: $install"
