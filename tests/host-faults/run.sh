#!/usr/bin/env bash
# Fault, disk and serving-under-change tests of the host, driving the real lumaro-devshell and
# the stand-in service over 127.0.0.1. With --long, also the crash injection.
#   tests/host-faults/run.sh [--long] [--trials N]
# The devshell is build/debug's unless LUMARO_DEVSHELL names another one. The disk tests mount
# small tmpfs folders when run as root and skip that part otherwise. Then the snapshot memory
# benchmark's short run (build/debug's unless LUMARO_SNAPSHOT_BENCH names another one).
set -euo pipefail
cd "$(dirname "$0")"
long=0
trials=20
while [ $# -gt 0 ]; do
  case "$1" in
    --long) long=1; shift ;;
    --trials) trials=$2; shift 2 ;;
    *) echo "usage: tests/host-faults/run.sh [--long] [--trials N]" >&2; exit 2 ;;
  esac
done

devshell=${LUMARO_DEVSHELL:-../../build/debug/host/src/app/lumaro-devshell}
if [ ! -x "$devshell" ]; then
  echo "host faults: $devshell is missing (bash scripts/build.sh debug)" >&2
  exit 1
fi
export LUMARO_DEVSHELL=$(realpath "$devshell")

node --test --test-concurrency=3 ./*.test.mjs

# The memory a preparation takes for a 16 MiB runtime snapshot: the snapshot benchmark's short
# run, its two figures printed. Resident memory does not depend on timing (the parse holds the
# members it keeps and buffers of a fixed size, 0.2 x the answer when measured), so the 4 x
# bound is checked here too.
snapshot_bench=${LUMARO_SNAPSHOT_BENCH:-../../build/debug/bench/snapshot/snapshot_bench}
snapshot_figures=$("$snapshot_bench" --quick | grep '^snapshot_')
echo "$snapshot_figures"
awk '/^snapshot_peak_rss_over_answer:/ { if ($2 > 4) { print "host faults: snapshot peak over 4 x the answer" > "/dev/stderr"; exit 1 } }' \
  <<<"$snapshot_figures"
if [ "$long" -eq 1 ]; then
  node crash-injection.mjs --trials "$trials"
fi
