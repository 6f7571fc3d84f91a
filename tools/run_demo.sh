#!/usr/bin/env bash
# Sets up everything, builds the demo and runs it on the shipped storage room.
# With a display it opens the window (Escape ends it). Without one it renders
# a few hundred frames in a private Xvfb server and saves a screenshot.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-2}" --target shadow_demo

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$root/build/shadow_demo" --assets "$root/assets" "$@"
fi
mkdir -p "$root/out"
shot="$root/out/screenshot.png"
bash "$root/tools/with_display.sh" "$root/build/shadow_demo" --assets "$root/assets" --frames 300 --screenshot "$shot" "$@"
echo "screenshot: $shot"
