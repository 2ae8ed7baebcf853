#!/usr/bin/env bash
# Installs what is missing, builds the suite and runs the example programs on
# the built-in simulated cameras: the camera list, then a few frames streamed
# through the API.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVA_BUILD_TESTS=OFF
cmake --build build/release --target list_cameras stream_frames
build/release/bin/list_cameras
build/release/bin/stream_frames "$@"
