#!/usr/bin/env bash
# Runs the console on this machine: installs what is needed (scripts/setup.sh), builds
# (scripts/build.sh), starts the local stand-in of the online service when it exists and
# nothing listens on its port yet, and opens the window. The stand-in is stopped on exit.
#
#   scripts/run.sh                 the desktop window, from the release build (as shipped)
#   scripts/run.sh --debug         the same from the debug build, which carries the tests'
#                                  router hook
#   scripts/run.sh --devshell [--port N]
#                                  no window: serves the console on http://127.0.0.1:N
#                                  (a free port by default) for a browser on this machine
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

config=release
mode=window
port=0
usage() { awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --release) config=release ;;
    --debug) config=debug ;;
    --devshell) mode=devshell ;;
    --port) port=${2:?--port needs a number}; shift ;;
    -h | --help) usage; exit 0 ;;
    *) echo "run.sh: unknown argument $1" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

if [ "$mode" = window ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TEXT'
run.sh: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the
window cannot open. Either
  - run it from a desktop session on this machine, or log in with X forwarding (ssh -X), or
  - serve the console to a browser instead, without a window:
        scripts/run.sh --devshell            (prints the address to open)
    From another machine, forward the port first: ssh -L 8080:127.0.0.1:8080 <this host>,
    then run scripts/run.sh --devshell --port 8080 and open http://127.0.0.1:8080/.
TEXT
  exit 1
fi

bash scripts/setup.sh
bash scripts/build.sh "$config"
bin=$root/build/$config/host/src/app

# The stand-in answers where the build's default service origin points.
service_port=8790
service_pid=""
stop_service() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
    service_pid=""
  fi
}
trap stop_service EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

if [ -x devservice/bin/devservice ]; then
  if port_open "$service_port"; then
    echo "run.sh: something already listens on 127.0.0.1:$service_port; using it as the service"
  else
    mkdir -p build
    log=$root/build/run-devservice.log
    # The account it signs in with: its documented defaults unless set in the environment.
    phone=${LUMARO_DEV_ADMIN_PHONE:-13800000000}
    password=${LUMARO_DEV_ADMIN_PASSWORD:-lumaro-dev}
    devservice/bin/devservice --port "$service_port" --autopilot --admin-phone "$phone" \
      --admin-password "$password" >"$log" 2>&1 &
    service_pid=$!
    for _ in $(seq 1 300); do
      port_open "$service_port" && break
      if ! kill -0 "$service_pid" 2>/dev/null; then
        echo "run.sh: the stand-in service did not start; see $log" >&2
        service_pid=""
        exit 1
      fi
      sleep 0.1
    done
    port_open "$service_port" || { echo "run.sh: the stand-in service did not answer; see $log" >&2; exit 1; }
    echo "run.sh: stand-in service on http://127.0.0.1:$service_port, sign in with phone $phone and password $password (log: $log)"
  fi
else
  echo "run.sh: no stand-in service (devservice/bin/devservice); the console will talk to the build's service origin"
fi

if [ "$mode" = devshell ]; then
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/com.lumaro.hostdesk/devshell-media
  echo "run.sh: serving the console without a window; open the address below in a browser, Ctrl+C stops"
  "$bin/lumaro-devshell" --port "$port" --cache "$cache" &
else
  "$bin/lumaro" &
fi
# Ctrl+C or a TERM for this script quits the program the way closing its window does (both
# programs run their shutdown hook on SIGTERM); then the stand-in is stopped.
program=$!
trap 'kill -TERM "$program" 2>/dev/null || true' INT TERM
status=0
while kill -0 "$program" 2>/dev/null; do
  wait "$program" && status=0 || status=$?
done
exit "$status"
