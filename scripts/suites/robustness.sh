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

# Page side (separate from the host checks above): the capture benchmark's short check that the
# resampler and the energy gate cut the utterances that generated audio holds. Its speed figures
# are printed only; the benchmark itself is `node bench/capture/run.mjs`. The page's resilience to
# a service outage runs with the end-to-end suite (frontend/e2e/resilience/).
node bench/capture/run.mjs --check
