#!/usr/bin/env bash
# End-to-end tests of the console page in headless Debian chromium, through lumaro-devshell of
# build/debug against devservice (both started and stopped by the Playwright run, with a fresh
# temporary media cache). Screenshots land in frontend/test-results/.
set -euo pipefail
cd "$(dirname "$0")/../../frontend"
# The page calls the stand-in on the build's fixed service port; tests/webkit/run.sh needs the
# same port, so the two take turns (the suites run in parallel).
exec flock "${TMPDIR:-/tmp}/lumaro-service-port.lock" npx playwright test
