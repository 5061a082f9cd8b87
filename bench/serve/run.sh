#!/usr/bin/env bash
# Builds an optimised lumaro-devshell in build/bench-serve and runs the serving benchmark
# (wrk against the devshell's media route and against nginx, interleaved; see serve-bench.mjs).
#   bash bench/serve/run.sh [--rounds N] [--seconds N] [--connections N] [--threads N]
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in wrk nginx node; do
  command -v "$tool" >/dev/null || { echo "serve bench: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
cmake -S . -B build/bench-serve -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARO_BUILD_TESTS=OFF \
  -DLUMARO_BUILD_SHELL=ON >/dev/null
cmake --build build/bench-serve --target lumaro-devshell >/dev/null
# The host helpers read the shell's path when they are loaded, so it is set here.
export LUMARO_DEVSHELL="$PWD/build/bench-serve/host/src/app/lumaro-devshell"
exec node bench/serve/serve-bench.mjs --devshell "$LUMARO_DEVSHELL" "$@"
