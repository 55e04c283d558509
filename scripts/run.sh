#!/usr/bin/env bash
# Builds the viewer and starts it from build/, where it finds grid512.bmp.
# Without a display it runs the viewer for a few seconds on a private virtual
# display, saves a screenshot as build/screenshot.png and stops it again.
#   run.sh                    as above
#   run.sh --headless [FILE [turn]]
#                             the virtual-display run even with a display, saving
#                             the screenshot to FILE, the cube turned first with
#                             a drag if asked (scripts/screenshot.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build

# The part that runs on the private display (see the end of this script).
if [ "${1:-}" = "--capture" ]; then
  shot=$2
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
  if [ "${3:-}" = turn ]; then
    # A left drag turns the cube (a degree per pixel) so that three faces show.
    xdotool mousemove --window "$wid" 400 300 sleep 0.3 mousedown 1 sleep 0.3 \
      mousemove --window "$wid" 430 330 sleep 0.3 \
      mouseup 1 2>/dev/null || true
  fi
  sleep 3 # let it draw for a while, as a user would watch it
  # With no window manager the window sits at the screen's top-left corner.
  import -window root -crop 800x600+0+0 +repage "$shot"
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

headless=no
shot=$build/screenshot.png
turn=""
if [ "${1:-}" = "--headless" ]; then
  headless=yes
  if [ -n "${2:-}" ]; then
    shot=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
  fi
  turn=${3:-}
elif [ -z "${DISPLAY:-}" ]; then
  headless=yes
fi

cd "$root"
if [ $headless = yes ]; then
  bash scripts/setup.sh run headless
else
  bash scripts/setup.sh run
fi

# A first configure builds only the viewer's side; a tree the test script
# made keeps its options.
options=()
if [ ! -f build/CMakeCache.txt ]; then
  options=(-DVIEWER_TESTS=OFF -DVIEWER_TOOLS=OFF)
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B build -Wno-dev "${options[@]}" && cmake --build build -j "$(nproc)" --target viewer; } \
  >"$log" 2>&1; then
  cat "$log" >&2
  echo "run.sh: building the viewer failed (output above)" >&2
  exit 1
fi
# Parts the configure switched off, if any, say so.
grep '^viewer: ' "$log" >&2 || true
rm -f "$log"
trap - EXIT

if [ $headless = no ]; then
  cd "$build"
  exec ./viewer
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "No display: running the viewer for a few seconds on a private virtual display (Xvfb)."
else
  echo "Running the viewer for a few seconds on a private virtual display (Xvfb)."
fi
bash scripts/with-xvfb.sh bash "$root/scripts/run.sh" --capture "$shot" "$turn" </dev/null
echo "Screenshot of the viewer saved to $shot"
