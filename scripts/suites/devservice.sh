#!/usr/bin/env bash
# The local stand-in service: its contract tests, lint and format checks, and the scripted
# smoke run of the real executable.
set -euo pipefail
cd "$(dirname "$0")/../../devservice"
if [ ! -d node_modules/fastify ]; then npm ci --no-audit --no-fund --loglevel=error; fi
bin/build-dist
node --test dist/test/*.test.js
node_modules/.bin/eslint .
node_modules/.bin/prettier --check . >/dev/null
node scripts/smoke-run.mjs
