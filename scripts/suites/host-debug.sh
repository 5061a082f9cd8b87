#!/usr/bin/env bash
# Host tests in the regular build (the window tests run under Xvfb with a private D-Bus session),
# then the 60-line limit on the C++ functions of host/src, host/tools and bench.
set -euo pipefail
cd "$(dirname "$0")/../.."
ctest --test-dir build/debug --output-on-failure --parallel 4
bash scripts/cpp-function-lengths.sh build/debug
