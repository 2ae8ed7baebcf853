#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs the example programs on
# the built-in simulated cameras: the camera list, then a few frames streamed
# through the API, the EM camera through its library, then the capture
# application (TessmarApp): in a real window when a display exists, else
# headless through its demonstration script.
#
#   scripts/run.sh [N] [--screenshot PNG]
#
# --screenshot PNG (needs a display, e.g. `xvfb-run -a scripts/run.sh
# --screenshot shot.png`): the demonstration script runs in real windows and
# PNG is a picture of the screen before its Exit.
set -euo pipefail
frames=()
shot=""
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshot)
      [ $# -ge 2 ] || { echo "run.sh: --screenshot needs a file name" >&2; exit 2; }
      shot="$(realpath -m -- "$2")"
      shift 2
      ;;
    *)
      frames+=("$1")
      shift
      ;;
  esac
done
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVA_BUILD_TESTS=OFF
cmake --build build/release --target list_cameras stream_frames em_cameras Tolvane TessmarApp \
  OrvaChildDriver OrvaUiWx
# The driver runs the built switcher from here at load and release.
export ORVA_COMMON_PROGRAM_FILES="$PWD/build/release/common-files"
build/release/bin/list_cameras
build/release/bin/stream_frames "${frames[@]}"
build/release/bin/em_cameras

# The capture application on the simulated camera. With a display it opens
# its window (close the window to end); without one, its demonstration script
# opens the camera, runs live preview, saves the preview's picture, takes a
# snapshot, saves it as snap1.tif and exits; its transcript names each step.
out="$PWD/build/release/tessmar-demo"
if [ -n "$shot" ]; then
  if [ -z "${DISPLAY:-}" ]; then
    echo "run.sh: --screenshot needs a display: xvfb-run -a scripts/run.sh --screenshot shot.png" >&2
    exit 2
  fi
  rm -rf "$out" && mkdir -p "$out"
  echo
  echo "TessmarApp --script capture_launcher/demo.script --screenshot $shot (files in $out):"
  ORVA_UI=wx ORVA_DEBUG_OUTPUT=none NO_AT_BRIDGE=1 build/release/bin/TessmarApp \
    --script capture_launcher/demo.script --out "$out" --screenshot "$shot"
  echo "The screen with the capture application's windows: $shot"
elif [ -n "${DISPLAY:-}" ] && [ "${ORVA_UI:-}" != headless ]; then
  echo
  echo "TessmarApp in a window on display $DISPLAY (close the window to end)"
  ORVA_DEBUG_OUTPUT=none build/release/bin/TessmarApp
else
  rm -rf "$out" && mkdir -p "$out"
  echo
  echo "TessmarApp --script capture_launcher/demo.script (headless; files in $out):"
  ORVA_DEBUG_OUTPUT=none build/release/bin/TessmarApp --script capture_launcher/demo.script \
    --out "$out"
  echo "The live preview's picture (the simulated test pattern): $out/preview.png"
  echo "To see the windows without a display: xvfb-run -a scripts/run.sh --screenshot shot.png"
fi
