#!/usr/bin/env bash
# Builds the snapshot memory benchmark in build/bench (optimised) and runs it.
# Usage: bash bench/snapshot/run.sh [--quick] [--trials N] [--answer-mib M] [--work PARENT_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARO_BUILD_TESTS=OFF \
  -DLUMARO_BUILD_SHELL=OFF >/dev/null
cmake --build build/bench --target snapshot_bench >/dev/null
exec build/bench/bench/snapshot/snapshot_bench "$@"
