#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs the example programs on
# the built-in simulated cameras: the camera list, then a few frames streamed
# through the API, the EM camera through its library, then the capture
# application (TessmarApp): in a real window when a display exists, else
# headless through its demonstration script.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVA_BUILD_TESTS=OFF
cmake --build build/release --target list_cameras stream_frames em_cameras Tolvane TessmarApp \
  OrvaChildDriver OrvaUiWx
# The driver runs the built switcher from here at load and release.
export ORVA_COMMON_PROGRAM_FILES="$PWD/build/release/common-files"
build/release/bin/list_cameras
build/release/bin/stream_frames "$@"
build/release/bin/em_cameras

# The capture application on the simulated camera. With a display it opens
# its window (close the window to end); without one, its demonstration script
# opens the camera, runs live preview, saves the preview's picture, takes a
# snapshot, saves it as snap1.tif and exits; its transcript names each step.
if [ -n "${DISPLAY:-}" ] && [ "${ORVA_UI:-}" != headless ]; then
  echo
  echo "TessmarApp in a window on display $DISPLAY (close the window to end)"
  ORVA_DEBUG_OUTPUT=none build/release/bin/TessmarApp
else
  out="$PWD/build/release/tessmar-demo"
  rm -rf "$out" && mkdir -p "$out"
  echo
  echo "TessmarApp --script capture_launcher/demo.script (headless; files in $out):"
  ORVA_DEBUG_OUTPUT=none build/release/bin/TessmarApp --script capture_launcher/demo.script \
    --out "$out"
  echo "The live preview's picture (the simulated test pattern): $out/preview.png"
fi
