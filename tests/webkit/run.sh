#!/usr/bin/env bash
# Runs the WebKit WebDriver tests under Xvfb in a private D-Bus session:
#   tests/webkit/run.sh [test files...]   (default: every test/*.test.mjs)
# LUMARO_BINARY names the lumaro to drive (default build/debug/host/src/app/lumaro).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ ! -d "$here/node_modules/selenium-webdriver" ]; then
  echo "tests/webkit: dependencies missing; run scripts/setup.sh (or npm ci in tests/webkit)" >&2
  exit 77
fi
command -v WebKitWebDriver >/dev/null || { echo "tests/webkit: WebKitWebDriver (webkit2gtk-driver) is not installed" >&2; exit 2; }
cd "$here"
if [ $# -eq 0 ]; then set -- test/*.test.mjs; fi
# Page flows call the stand-in on the build's fixed service port, as the end-to-end suite
# (scripts/suites/e2e.sh) does: the two take turns.
lock=${TMPDIR:-/tmp}/lumaro-service-port.lock
exec 9>"$lock"
flock -w 1200 9 || { echo "tests/webkit: $lock stayed taken for 20 minutes" >&2; exit 1; }
exec "$root/host/tests/shell/with_display.sh" node --test --test-concurrency=1 "$@"
