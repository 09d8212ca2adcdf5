#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, builds what it runs (the program, the simulator, the icons) and
# starts the monitor.
#   scripts/run.sh                port 1 is the module simulator (qev --demo)
#   scripts/run.sh /dev/ttyUSB0   port 1 is that instrument line (qev --port)
# Needs a display; without one the window runs under xvfb-run (not visible).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh qev modsim icons

if [ $# -ge 1 ]; then
  args=(--port "$1")
else
  args=(--demo)
  echo "Port 1 is the module simulator: simulated instruments."
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under xvfb-run, the window will not be visible."
  exec xvfb-run -a build/qev "${args[@]}"
fi
exec build/qev "${args[@]}"
