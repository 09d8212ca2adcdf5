#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, builds and starts the monitor.
#   scripts/run.sh            port 1 is the built-in module simulator
#   scripts/run.sh /dev/ttyUSB0   port 1 is that instrument line
# Needs a display; without one the window runs under xvfb-run (not visible).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

sim_pid=""
sim_dir=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  [ -n "$sim_dir" ] && rm -rf "$sim_dir"
  true
}
trap cleanup EXIT

if [ $# -ge 1 ]; then
  export QEV_COMM1="$1"
else
  sim_dir="$(mktemp -d)"
  link="$sim_dir/ttyQEV1"
  # The simulator runs until its standard input closes; a fifo held open by
  # this script keeps it alive for as long as the monitor runs.
  fifo="$sim_dir/modsim.in"
  mkfifo "$fifo"
  build/modsim --link "$link" <"$fifo" >"$sim_dir/modsim.out" &
  sim_pid=$!
  exec 3>"$fifo"
  for _ in $(seq 50); do [ -L "$link" ] && break; sleep 0.1; done
  export QEV_COMM1="$link"
  echo "Module simulator on $link (port 1)"
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under xvfb-run, the window will not be visible."
  xvfb-run -a build/qev
else
  build/qev
fi
