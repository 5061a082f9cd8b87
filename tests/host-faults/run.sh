#!/usr/bin/env bash
# Fault, disk and serving-under-change tests of the host, driving the real lumaro-devshell and
# the stand-in service over 127.0.0.1. With --long, also the crash injection.
#   tests/host-faults/run.sh [--long] [--trials N]
# The devshell is build/debug's unless LUMARO_DEVSHELL names another one. The disk tests mount
# small tmpfs folders when run as root and skip that part otherwise.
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
if [ "$long" -eq 1 ]; then
  node crash-injection.mjs --trials "$trials"
fi
