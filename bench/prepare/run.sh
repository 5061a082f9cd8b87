#!/usr/bin/env bash
# Builds the preparation benchmark in build/bench (optimised) and runs it.
# Usage: bash bench/prepare/run.sh [--quick] [--rounds N] [--work PARENT_DIR] [--keep] [--stand-in]
# The work folder must be on a real disk (not tmpfs): fsync is part of what is measured.
# --stand-in: the packages come from the stand-in service (devservice) instead of nginx.
set -euo pipefail
cd "$(dirname "$0")/../.."
for tool in nginx curl openssl sync; do
  command -v "$tool" >/dev/null || { echo "prepare bench: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMARO_BUILD_TESTS=OFF \
  -DLUMARO_BUILD_SHELL=OFF >/dev/null
cmake --build build/bench --target prepare_bench >/dev/null
args=()
for arg in "$@"; do
  if [ "$arg" = "--stand-in" ]; then args+=(--stand-in "$PWD/devservice/bin/devservice"); else args+=("$arg"); fi
done
exec build/bench/bench/prepare/prepare_bench "${args[@]}"
