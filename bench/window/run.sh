#!/usr/bin/env bash
# Builds the release program and the benchmark's helpers in build/bench-window (service origin
# http://127.0.0.1:18792, so that the suite's port stays free) and runs the window benchmark
# under an Xvfb display of its own (see run.mjs).
#   bash bench/window/run.sh [--launches N] [--settle-seconds N] [--frame-seconds N] [--program PATH]
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in Xvfb xdotool import node; do
  command -v "$tool" >/dev/null || { echo "window bench: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
build=${LUMARO_BUILD_DIR:-build/bench-window}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARO_BUILD_TESTS=OFF \
  -DLUMARO_SERVICE_URL="${LUMARO_WINDOW_SERVICE_URL:-http://127.0.0.1:18792}" >/dev/null
cmake --build "$build" --target lumaro window_probe frame_counter static_form >/dev/null
LUMARO_BUILD_DIR="$PWD/$build" exec host/tests/shell/gtk/with_display.sh node bench/window/run.mjs "$@"
