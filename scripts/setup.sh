#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build and the tests need (Debian 12) and builds into build/:
# everything, or only the targets named (scripts/setup.sh qev modsim).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh

# mosquitto: the broker the publishing tests and benchmark start on a loopback port;
# openssl: the tool the TLS test makes its certificates with.
ensure_packages "${build_packages[@]}" xvfb xauth fonts-dejavu-core fonts-dejavu-extra mosquitto \
  openssl

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
(($#)) && targets=(--target "$@")
cmake --build build -j"$(nproc)" "${targets[@]}"
