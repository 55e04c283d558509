#!/usr/bin/env bash
# Builds the viewer and starts it from build/, where it finds grid512.bmp.
# Without a display it runs the viewer for a few seconds on a private virtual
# display, saves a screenshot as build/screenshot.png and stops it again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

# The part that runs on the private display (see the end of this script).
if [ "${1:-}" = "--capture" ]; then
  cd "$build"
  ./viewer &
  viewer_pid=$!
  trap 'kill "$viewer_pid" 2>/dev/null || true' EXIT
  wid=""
  for _ in $(seq 1 100); do
    wid=$(xdotool search --pid "$viewer_pid" 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$wid" ]; then
    echo "run.sh: the viewer's window did not appear" >&2
    exit 1
  fi
  sleep 3 # let it draw for a while, as a user would watch it
  # With no window manager the window sits at the screen's top-left corner.
  import -window root -crop 800x600+0+0 +repage "$build/screenshot.png"
  timeout 5 xdotool windowfocus --sync "$wid" key Escape 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$viewer_pid" 2>/dev/null || break
    sleep 0.1
  done
  trap - EXIT
  kill "$viewer_pid" 2>/dev/null || true
  wait "$viewer_pid" 2>/dev/null || true
  exit 0
fi

cd "$root"
bash scripts/setup.sh
cmake -S . -B build -Wno-dev >/dev/null
cmake --build build -j "$(nproc)" --target viewer

if [ -n "${DISPLAY:-}" ]; then
  cd "$build"
  exec ./viewer
fi

echo "No display: running the viewer for a few seconds on a private virtual display (Xvfb)."
bash scripts/with-xvfb.sh bash "$root/scripts/run.sh" --capture </dev/null
echo "Screenshot of the viewer saved to $build/screenshot.png"
