#!/usr/bin/env bash
# Console page: lint, type check, unit tests (time formatting under two machine zones),
# the lint rule keeping features apart, the bundle shape check, and the 60-line limit on
# functions of the page, the stand-in service and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/../../frontend"
npm run --silent lint
npm run --silent typecheck
TZ=UTC npx vitest run
TZ=America/New_York npx vitest run src/shared
node scripts/check-boundaries.mjs
node scripts/check-bundle.mjs
node scripts/function-lengths.mjs src ../devservice/src ../devservice/scripts ../bench
