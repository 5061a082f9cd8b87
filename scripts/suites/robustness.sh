#!/usr/bin/env bash
# Robustness of the host: a short fuzz run of every target, then the fault, disk and
# serving-under-change tests against lumaro-devshell and the stand-in service.
# With --long: every fuzz target to 10 million executions, and 20 crash-injection trials.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ "${1:-}" = "--long" ]; then
  bash fuzz/run.sh --runs 10000000
  bash tests/host-faults/run.sh --long --trials "${LUMARO_CRASH_TRIALS:-20}"
else
  bash fuzz/run.sh --seconds 5 --seed 1
  bash tests/host-faults/run.sh
fi
