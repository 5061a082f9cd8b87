#!/usr/bin/env bash
# The web view tests in the WebDriver test build (build/webdriver, scripts/build.sh webdriver):
# the view with WebKit's mock microphone, and the desktop program driven through WebDriver
# (tests/webkit). The run build's own web view tests run with host-debug.
set -euo pipefail
cd "$(dirname "$0")/../.."
ctest --test-dir build/webdriver --output-on-failure --parallel 2 -R '^webkit_'
