#!/usr/bin/env bash
# Host tests in the regular build (the window tests run under Xvfb with a private D-Bus session).
set -euo pipefail
cd "$(dirname "$0")/../.."
ctest --test-dir build/debug --output-on-failure --parallel 4
