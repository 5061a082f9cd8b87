#!/usr/bin/env bash
# Runs every test of the project: installs what is needed, builds each configuration,
# then runs the suites (independent ones in parallel) and prints a summary.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh || { echo "setup failed"; exit 1; }

logs=$root/build/test-logs
rm -rf "$logs"; mkdir -p "$logs"

# One build tree per configuration; built one after the other so each gets every core.
bash scripts/build.sh debug || { echo "build debug failed"; exit 1; }
bash scripts/build.sh webdriver || { echo "build webdriver failed"; exit 1; }
bash scripts/build.sh asan || { echo "build asan failed"; exit 1; }
bash scripts/build.sh tsan || { echo "build tsan failed"; exit 1; }

suites=(host-debug webkit host-asan host-tsan devservice frontend e2e robustness)
declare -A pids
for suite in "${suites[@]}"; do
  script=scripts/suites/$suite.sh
  [ -f "$script" ] || continue
  ( bash "$script" >"$logs/$suite.log" 2>&1 ) &
  pids[$suite]=$!
done

passed=0; failed=0; failed_names=()
for suite in "${suites[@]}"; do
  [ -n "${pids[$suite]:-}" ] || continue
  if wait "${pids[$suite]}"; then
    passed=$((passed + 1)); echo "suite $suite: ok"
  else
    failed=$((failed + 1)); failed_names+=("$suite"); echo "suite $suite: FAILED"
  fi
done

for suite in "${failed_names[@]}"; do
  echo "===== last lines of $suite ($logs/$suite.log) ====="
  tail -n 80 "$logs/$suite.log"
done
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
