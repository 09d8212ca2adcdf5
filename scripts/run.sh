#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs, builds what it runs (the program, the simulator, the icons) and
# starts the monitor.
#   scripts/run.sh                port 1 is the module simulator (qev --demo)
#   scripts/run.sh /dev/ttyUSB0   port 1 is that instrument line (qev --port)
# Needs a display; without one the window runs on an Xvfb of its own (not
# visible).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh qev modsim icons

if [ $# -ge 1 ]; then
  args=(--port "$1")
else
  args=(--demo)
  echo "Port 1 is the module simulator: simulated instruments."
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec build/qev "${args[@]}"
fi

# Xvfb picks a free display and writes its number once it takes
# connections: nothing waits on a signal that may come too early.
echo "No display found: starting Xvfb, the window will not be visible."
ready="$(mktemp)"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$ready" 2>"$ready.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$ready" "$ready.log"' EXIT
for ((tenths = 0; tenths < 300; ++tenths)); do
  [ -s "$ready" ] && break
  if ! kill -0 "$xvfb" 2>/dev/null; then
    echo "Xvfb ended before it took connections:" >&2
    cat "$ready.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -s "$ready" ]; then
  echo "Xvfb did not take connections within 30 s:" >&2
  cat "$ready.log" >&2
  exit 1
fi
# In the background, so that a signal to this script reaches the program
# at once and the Xvfb goes after it.
DISPLAY=":$(head -n1 "$ready")" build/qev "${args[@]}" &
qev=$!
trap 'kill -TERM "$qev" 2>/dev/null' TERM INT HUP
set +e
wait "$qev"
status=$?
while kill -0 "$qev" 2>/dev/null; do
  wait "$qev"
  status=$?
done
exit "$status"
