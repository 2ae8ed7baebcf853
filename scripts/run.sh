#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs the example programs on
# the built-in simulated cameras: the camera list, then a few frames streamed
# through the API.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVA_BUILD_TESTS=OFF
cmake --build build/release --target list_cameras stream_frames em_cameras Tolvane
# The driver runs the built switcher from here at load and release.
export ORVA_COMMON_PROGRAM_FILES="$PWD/build/release/common-files"
build/release/bin/list_cameras
build/release/bin/stream_frames "$@"
build/release/bin/em_cameras
