#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what the build and the tests need (Debian 12) and builds into build/:
# everything, or only the targets named (scripts/setup.sh qev modsim).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure-packages.sh

# What scripts/test.sh needs as well, so whichever first step comes first
# names everything in its one message.
ensure_packages "${build_packages[@]}" "${test_packages[@]}" "${locale_packages[@]}" \
  --locales "${test_locales[@]}"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
(($#)) && targets=(--target "$@")
cmake --build build -j"$(nproc)" "${targets[@]}"
