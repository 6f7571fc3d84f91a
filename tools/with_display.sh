#!/usr/bin/env bash
# Runs a command with an X display: the current one when DISPLAY is set and
# reachable, otherwise a private Xvfb server (24-bit, 1920x1080, so that the
# demo's 1366 x 768 window fits) that is stopped when the command ends.
#
#   bash tools/with_display.sh COMMAND [ARG ...]
set -euo pipefail

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

# The first display number with neither a lock file nor a socket.
number=90
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
  number=$((number + 1))
done

Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$number" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with_display: Xvfb :$number did not start" >&2
    exit 1
  fi
  sleep 0.1
done

export DISPLAY=":$number"
"$@"
