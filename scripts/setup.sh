#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark,
# fuzz and run. Idempotent: when everything is present it only checks.
set -euo pipefail

packages=(
  # build
  cmake make g++ pkg-config clang-format
  # fuzzing: clang with its sanitizer and libFuzzer runtimes
  clang libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libglm-dev libstb-dev
  # window, context and GL loader
  libglfw3-dev libgl-dev libopengl-dev python3-glad
  # GL without a GPU, and driving the viewer as a user would
  xvfb xauth libgl1-mesa-dri xdotool x11-utils imagemagick python3-xlib
  # the font generator
  libfreetype-dev fonts-liberation fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
