#!/usr/bin/env bash
# Host core tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/../.."
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir build/tsan --output-on-failure --parallel 4
