#!/usr/bin/env bash
# Builds the libFuzzer targets (clang-14, build/fuzz) and runs each for a set time or a set
# number of executions, the targets side by side. Prints per target the executions and the
# crashes, then one summary line. Each invocation keeps its logs and crash inputs in
# build/fuzz/runs/<time>-<pid>/<target>/, so runs side by side never mix; the corpus that grows
# as the targets run is shared, in build/fuzz/corpus/<target>/.
#   fuzz/run.sh [TARGET...] [--seconds N] [--runs N] [--seed N] [--no-build]
# Defaults: every target, 10 seconds each. With --runs only, there is no time limit.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

all_targets=(range_header page_path snapshot path_segment request_head chunked_body call_request)
targets=()
seconds=""
runs=""
seed=""
build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --no-build) build=0; shift ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
[ -n "$seconds$runs" ] || seconds=10
for target in "${targets[@]}"; do
  [ -f "fuzz/${target}_fuzz.cpp" ] || { echo "unknown fuzz target $target" >&2; exit 2; }
done

tree=$root/build/fuzz
mkdir -p "$tree"
if [ "$build" -eq 1 ]; then
  # One build at a time in the tree; a run already going keeps the programs it started with.
  exec 9>"$tree/.build-lock"
  flock 9
  if [ ! -f "$tree/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLUMARO_FUZZ=ON -DLUMARO_BUILD_SHELL=OFF -DLUMARO_BUILD_TESTS=OFF >/dev/null ||
      { echo "fuzz: configure failed"; exit 1; }
  fi
  names=()
  for target in "${targets[@]}"; do names+=("fuzz_$target"); done
  cmake --build "$tree" --parallel "$(nproc)" --target "${names[@]}" >"$tree/build.log" 2>&1 ||
    { tail -n 40 "$tree/build.log"; echo "fuzz: build failed"; exit 1; }
  exec 9>&-
fi
history=$tree/runs
run_dir=$history/$(date +%Y%m%d-%H%M%S)-$$
mkdir -p "$run_dir"
# Keep the ten latest runs.
ls -1d "$history"/*/ 2>/dev/null | sort | head -n -10 | xargs -r rm -rf

# One target per core at most; the rest wait for a free one.
slots=$(nproc)
run_target() {
  local target=$1 work=$run_dir/$1 corpus=$tree/corpus/$1
  mkdir -p "$work/artifacts" "$corpus"
  local options=(-artifact_prefix="$work/artifacts/" -print_final_stats=1 -timeout=10
                 -rss_limit_mb=2048)
  [ -n "$seconds" ] && options+=(-max_total_time="$seconds")
  [ -n "$runs" ] && options+=(-runs="$runs")
  [ -n "$seed" ] && options+=(-seed="$seed")
  [ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
  # New inputs go to the working corpus; the committed seeds are only read.
  "$tree/fuzz/fuzz_$target" "${options[@]}" "$corpus" "fuzz/corpus/$target" \
    >"$work/log" 2>&1
  echo $? >"$work/status"
}
running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$slots" ]; then wait -n; running=$((running - 1)); fi
done
wait

failed=0; total_runs=0; total_crashes=0
for target in "${targets[@]}"; do
  work=$run_dir/$target
  # The logs quote inputs, so they are searched as text whatever bytes they hold.
  executions=$(grep -ao 'stat::number_of_executed_units: [0-9]*' "$work/log" | grep -o '[0-9]*$' | tail -n 1)
  # A run that stopped on a crash prints no final stats: take the last progress line.
  [ -n "$executions" ] || executions=$(grep -aoE '^#[0-9]+' "$work/log" | tail -n 1 | tr -d '#')
  executions=${executions:-0}
  crashes=$(find "$work/artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  status=$(cat "$work/status" 2>/dev/null || echo 1)
  echo "fuzz $target: executions $executions, crashes $crashes (log $work/log)"
  if [ "$crashes" -gt 0 ] || [ "$status" -ne 0 ] || [ "$executions" -eq 0 ]; then
    failed=1
    grep -a -m 5 -E 'property failed|ERROR: |SUMMARY' "$work/log" | sed 's/^/  /'
  fi
  total_runs=$((total_runs + executions)); total_crashes=$((total_crashes + crashes))
done
echo "fuzz: ${#targets[@]} targets, executions $total_runs, crashes $total_crashes"
exit "$failed"
