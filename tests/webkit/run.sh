#!/usr/bin/env bash
# Runs the WebKit WebDriver tests under Xvfb in a private D-Bus session:
#   tests/webkit/run.sh [test files...]   (default: every test/*.test.mjs)
# LUMARO_BINARY names the lumaro to drive (default build/webdriver/host/src/app/lumaro).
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
# Page flows call the stand-in on the service origin the program was built for (its build's
# CMake cache). On the default port 8790 they take turns with the end-to-end suite
# (scripts/suites/e2e.sh) and the other worktrees' runs.
binary=${LUMARO_BINARY:-$root/build/webdriver/host/src/app/lumaro}
[ -x "$binary" ] || {
  echo "tests/webkit: $binary is not built; run scripts/build.sh webdriver (or set LUMARO_BINARY)" >&2
  exit 2
}
cache=$(dirname "$binary")/../../../CMakeCache.txt
service=${LUMARO_SERVICE_URL:-$(sed -n 's/^LUMARO_SERVICE_URL:[A-Z]*=//p' "$cache" 2>/dev/null)}
export LUMARO_SERVICE_URL=${service:-http://127.0.0.1:8790}
if [ "$LUMARO_SERVICE_URL" = http://127.0.0.1:8790 ]; then
  lock=${TMPDIR:-/tmp}/lumaro-service-port.lock
  exec 9>"$lock"
  flock -w 1200 9 || { echo "tests/webkit: $lock stayed taken for 20 minutes" >&2; exit 1; }
fi
exec "$root/host/tests/shell/with_display.sh" node --test --test-concurrency=1 "$@"
