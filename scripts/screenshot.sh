#!/usr/bin/env bash
# Refreshes the README's picture of the viewer, docs/screenshot.png: the
# headless run of run.sh, on a private virtual display even where there is a
# display, so every refresh looks the same; the cube is turned by a drag first
# so that three of its faces show.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$root/docs"
exec bash "$root/scripts/run.sh" --headless "$root/docs/screenshot.png" turn
