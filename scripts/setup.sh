#!/usr/bin/env bash
# Installs the Debian packages that are missing for the given groups:
#   run       build and run the viewer
#   headless  run it on a private virtual display and take a screenshot
#   test      the tests, benchmarks, fuzzers and tools (on top of the two above)
# With no group it installs all of them. Idempotent and quiet: when
# something is missing it prints one line naming it, and apt's own output
# only when the installation fails.
set -euo pipefail

# One package per line, so that additions rebase cleanly. Whatever the viewer
# needs to build or run belongs in run: run.sh installs nothing else.
run=(
  cmake
  make
  g++
  # window, context and the GL loader generator
  libglfw3-dev
  libgl-dev
  python3-glad
  # stb_image_write for the tools' PNG output (stb_image: a second reader in the tests)
  libstb-dev
  # the image library's PNG, JPEG and GIF decoders
  libspng-dev
  libjpeg62-turbo-dev
  libgif-dev
  # the image library's conversion of a bitmap's own colour space to sRGB
  liblcms2-dev
  # bmpconv's --colors: the quantiser (GPL-3.0-or-later, linked into bmpconv alone)
  libimagequant-dev
  # the text library's XML and JSON descriptor readers (the JSON library is the tests' reader too)
  libpugixml-dev
  nlohmann-json3-dev
  # the text library's line breaking and bidirectional text
  libicu-dev
  # a GL driver (Mesa; llvmpipe where there is no GPU)
  libgl1-mesa-dri
)
headless=(
  xvfb
  xdotool
  imagemagick
)
test=(
  pkg-config
  clang-format
  # fuzzing: clang with its sanitizer and libFuzzer runtimes
  clang
  libclang-rt-14-dev
  # tests and benchmarks
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libglm-dev
  # a second decoder for the codec's cross-checks, beside ImageMagick
  python3-pil
  # driving the viewer as a user would
  python3-xlib
  # the font generator: FreeType renders, HarfBuzz reads GPOS kerning, zlib deflates its pages
  libfreetype-dev
  libharfbuzz-dev
  zlib1g-dev
  # a face for its tests that kerns through GPOS alone
  fonts-dejavu-core
  fonts-roboto-unhinted
  # Unicode's conformance data for the line-breaking and bidi tests
  unicode-data
  # a Chinese face for the example that lays out every script (with fonts-dejavu-core)
  fonts-wqy-zenhei
)

groups=("$@")
if [ ${#groups[@]} -eq 0 ]; then
  groups=(run headless test)
fi
wanted=()
for group in "${groups[@]}"; do
  case "$group" in
  run) wanted+=("${run[@]}") ;;
  headless) wanted+=("${headless[@]}") ;;
  test) wanted+=("${test[@]}") ;;
  *)
    echo "setup.sh: unknown group '$group' (run, headless, test)" >&2
    exit 2
    ;;
  esac
done

missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "setup.sh: missing ${missing[*]}; run as root, or install sudo" >&2
    exit 1
  fi
  sudo=(sudo)
fi

echo "Installing Debian packages for ${groups[*]}: ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0)
if ! { "${apt[@]}" update && "${apt[@]}" install --no-install-recommends "${missing[@]}"; } \
  </dev/null >"$log" 2>&1; then
  cat "$log" >&2
  echo "setup.sh: installing ${missing[*]} failed (apt-get's output above)" >&2
  exit 1
fi
