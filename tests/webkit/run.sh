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
# CMake cache), and use a stand-in that already listens there as it is. So every run takes the
# lock of its port: on the default port 8790 the one it shares with the end-to-end suite
# (scripts/suites/e2e.sh) and the package test, on any other port one of that port's own, which
# the runs of other worktrees built for the same origin take too.
binary=${LUMARO_BINARY:-$root/build/webdriver/host/src/app/lumaro}
[ -x "$binary" ] || {
  echo "tests/webkit: $binary is not built; run scripts/build.sh webdriver (or set LUMARO_BINARY)" >&2
  exit 2
}
cache=$(dirname "$binary")/../../../CMakeCache.txt
service=${LUMARO_SERVICE_URL:-$(sed -n 's/^LUMARO_SERVICE_URL:[A-Z]*=//p' "$cache" 2>/dev/null)}
export LUMARO_SERVICE_URL=${service:-http://127.0.0.1:8790}
port=$(node -e 'console.log(new URL(process.argv[1]).port || 80)' "$LUMARO_SERVICE_URL")
if [ "$port" = 8790 ]; then
  lock=${TMPDIR:-/tmp}/lumaro-service-port.lock
else
  lock=${TMPDIR:-/tmp}/lumaro-service-port-$port.lock
fi
exec 9>"$lock"
flock -w 1200 9 || { echo "tests/webkit: $lock stayed taken for 20 minutes" >&2; exit 1; }
exec "$root/host/tests/shell/gtk/with_display.sh" node --test --test-concurrency=1 "$@"
