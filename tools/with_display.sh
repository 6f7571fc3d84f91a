#!/usr/bin/env bash
# Runs a command with an X display: the current one when DISPLAY is set and
# reachable, otherwise a private Xvfb server (24-bit, 1920x1080, so that the
# demo's 1366 x 768 window fits) that is stopped when the command ends.
#
#   bash tools/with_display.sh [--plain] COMMAND [ARG ...]
#
# --plain starts the server as xvfb-run does, without -noreset: it then resets
# whenever its last client leaves and refuses connections meanwhile. The tests
# hold their display while they run (tests/support/display_connection.h), so
# they pass under such a server too; the test command runs the release suite
# that way to keep it so.
set -euo pipefail

reset_flag="-noreset"
if [ "${1:-}" = "--plain" ]; then
  reset_flag=""
  shift
fi

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi

# Xvfb picks a free display number itself and writes it to the descriptor
# given by -displayfd once it accepts connections, so two runs started at the
# same moment never race for one number. -noreset: an X server resets itself
# whenever its last client disconnects, and a client that connects during the
# reset is refused; programs other than the tests (the demo run by hand, for
# one) do not wait for it.
ready="$(mktemp "${TMPDIR:-/tmp}/with_display.XXXXXX")"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp $reset_flag 3>"$ready" >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; rm -f "$ready"' EXIT

number=""
for _ in $(seq 1 300); do
  number="$(tr -dc '0-9' <"$ready")"
  [ -n "$number" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with_display: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$number" ]; then
  echo "with_display: Xvfb gave no display number within 30 s" >&2
  exit 1
fi

export DISPLAY=":$number"
"$@"
