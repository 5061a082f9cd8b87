#!/usr/bin/env bash
# Configures and builds one configuration into build/<name>: debug, webdriver, asan, tsan or
# release. debug is what scripts/run.sh runs: the real capture devices, no automation.
# webdriver is the test configuration of the WebKit WebDriver tests (tests/webkit): it accepts
# automation and has WebKit's mock microphone.
set -euo pipefail
cd "$(dirname "$0")/.."
config=${1:-debug}
shift || true
case "$config" in
  debug)   args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARO_WEBDRIVER=OFF) ;;
  webdriver) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMARO_WEBDRIVER=ON) ;;
  release) args=(-DCMAKE_BUILD_TYPE=Release -DLUMARO_BUILD_TESTS=OFF) ;;
  asan)    args=(-DCMAKE_BUILD_TYPE=Debug -DLUMARO_SANITIZE=address -DLUMARO_BUILD_SHELL=OFF) ;;
  tsan)    args=(-DCMAKE_BUILD_TYPE=Debug -DLUMARO_SANITIZE=thread -DLUMARO_BUILD_SHELL=OFF) ;;
  *) echo "unknown configuration $config (debug, webdriver, release, asan, tsan)" >&2; exit 2 ;;
esac
cmake -S . -B "build/$config" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "build/$config" --parallel "$(nproc)"
