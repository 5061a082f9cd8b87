#!/usr/bin/env bash
# Lists every C++ function longer than the limit (60 lines unless --max says otherwise) in
# host/src, host/tools and bench, tests, fuzz targets and generated code left out. A
# function's length is the count of lines from its first to its last (as
# frontend/scripts/function-lengths.mjs counts them): functions, methods, constructors and lambdas, a lambda counted on its own and
# in the function around it. Found by clang-query over the translation units of a build's
# compile_commands.json (headers of those folders included; code that a macro writes, such
# as GObject type boilerplate, left out). Exits 1 when it finds one, so that a suite can gate
# on it; 2 when it cannot check.
#
#   bash scripts/cpp-function-lengths.sh [--max N] [BUILD_DIR]   (default build/debug)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
max=60
if [ "${1:-}" = --max ]; then
  max=$2
  shift 2
fi
build=${1:-build/debug}

database=$build/compile_commands.json
if [ ! -f "$database" ]; then
  echo "cpp-function-lengths: $database is missing (bash scripts/build.sh debug)" >&2
  exit 2
fi
query=$(command -v clang-query-14 || command -v clang-query) ||
  { echo "cpp-function-lengths: clang-query is not installed (clang-tools)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folders="$root/(host/src|host/tools|bench)/"
jq -r --arg root "$root/" \
  '.[].file | select(startswith($root + "host/src/") or startswith($root + "host/tools/")
                     or startswith($root + "bench/"))' \
  "$database" | sort -u >"$work/files"
if [ ! -s "$work/files" ]; then
  echo "cpp-function-lengths: no file of host/src, host/tools or bench in $database" >&2
  exit 2
fi

# Each definition's declaration, as the AST dump's first line: its kind, then
# <first line, last line> of its source range. Every core, at a lower priority than the
# suites that run beside this one.
matcher="functionDecl(isDefinition(), unless(isImplicit()), unless(isInstantiated()),
                      isExpansionInFileMatching(\"^$folders\"))"
if ! nice -n 10 xargs -P "$(nproc)" -n 2 "$query" -p "$build" -c "set output dump" \
  -c "match $matcher" <"$work/files" >"$work/dump" 2>"$work/errors"; then
  cat "$work/errors" >&2
  echo "cpp-function-lengths: clang-query failed" >&2
  exit 2
fi
if grep -q ' error: ' "$work/errors"; then
  grep ' error: ' "$work/errors" >&2
  echo "cpp-function-lengths: the sources do not compile" >&2
  exit 2
fi

# The range reads <FILE:FIRST:COL, line:LAST:COL> (or col:COL when it ends on its first line;
# a range ending in another file is a macro's and is left out). A header's function is found
# by every file that includes it: once is enough.
awk -v prefix="$root/" -v folders="^$folders" -v max="$max" '
  previous == "Binding for \"root\":" && match($0, /<[^<>:, ]+:[0-9]+:[0-9]+, (col:|line:[0-9]+)/) {
    range = substr($0, RSTART + 1, RLENGTH - 1)
    split(range, part, ", ")
    n = split(part[1], begin, ":")
    file = begin[1]; first = begin[2]
    last = part[2] ~ /^col:/ ? first : substr(part[2], 6)
    name = substr($0, RSTART + RLENGTH); sub(/ '\''.*$/, "", name); sub(/.* /, "", name)
    if (file ~ folders && last - first + 1 > max) {
      sub("^" prefix, "", file)
      printf "%d\t%s:%d\t%s\n", last - first + 1, file, first, name
    }
  }
  { previous = $0 }' "$work/dump" | sort -u | sort -t$'\t' -k1,1nr >"$work/long"

cat "$work/long"
count=$(wc -l <"$work/long")
echo "cpp-function-lengths: $count over $max lines"
[ "$count" -eq 0 ]
