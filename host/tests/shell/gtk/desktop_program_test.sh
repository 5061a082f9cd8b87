#!/usr/bin/env bash
# The desktop program under Xvfb (run through with_display.sh):
#   desktop_program_test.sh <lumaro> <close_window>
# one window with the title, a painted page, a second launch handed over, closing and
# SIGTERM quitting with 0, the host log's start-up, web-process crash and shutdown records,
# closing over a hung page, start-up failures with the dated line and status 1, and a start
# without a session bus.
set -uo pipefail
lumaro=$1
close_window=$2
title="Lumaro AI 主持端"
work=$(mktemp -d "${LUMARO_TEST_HOME:-/tmp}/program.XXXXXX")
failures=0
pids=()

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
}
trap cleanup EXIT

windows() { xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null; }
window_count() { windows | wc -l; }

# Waits up to $1 seconds for exactly one window; prints its id.
wait_for_window() {
  local limit=$1 i
  for ((i = 0; i < limit * 10; i++)); do
    if [ "$(window_count)" -ge 1 ]; then windows | head -n 1; return 0; fi
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for process $1 to end; its status is in $exit_status.
wait_for_exit() {
  local pid=$1 limit=$2 i
  for ((i = 0; i < limit * 10; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; exit_status=$?; return 0; fi
    sleep 0.1
  done
  return 1
}

# Unique colours in a screenshot of the window; a page that never painted shows only the
# window's background.
window_colours() {
  import -window "$1" "$work/window.png" 2>/dev/null && convert "$work/window.png" -format '%k' info:
}

start_program() {
  "$lumaro" >"$work/out.log" 2>"$work/err.log" &
  program=$!
  pids+=("$program")
}

# --- one window, painted, second launch, close -------------------------------------------
start_program
if window=$(wait_for_window 60); then
  pass "window shown"
  count=$(window_count)
  [ "$count" -eq 1 ] && pass "exactly one window" || fail "expected one window titled '$title', found $count"
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  [ "$geometry" = "1440x960" ] && pass "initial size 1440x960" || fail "initial size is $geometry"

  painted=0
  for _ in $(seq 1 100); do
    colours=$(window_colours "$window")
    if [ "${colours:-0}" -gt 8 ]; then painted=1; break; fi
    sleep 0.2
  done
  [ "$painted" -eq 1 ] && pass "page painted ($colours colours)" || fail "window stayed blank (${colours:-no} colours)"

  start=$(date +%s%N)
  timeout 5 "$lumaro" >"$work/second.out" 2>"$work/second.err"
  second=$?
  elapsed=$((($(date +%s%N) - start) / 1000000))
  [ "$second" -eq 0 ] && pass "second launch exits 0 (${elapsed} ms)" ||
    fail "second launch ended with $second (124 = still running after 5 s): $(cat "$work/second.err")"
  sleep 1
  count=$(window_count)
  [ "$count" -eq 1 ] && pass "still one window after the second launch" || fail "$count windows after the second launch"
  kill -0 "$program" 2>/dev/null && pass "first instance still running" || fail "first instance ended"

  "$close_window" "$window"
  if wait_for_exit "$program" 20; then
    [ "$exit_status" -eq 0 ] && pass "closing the window exits 0" || fail "closing the window exited $exit_status"
  else
    fail "closing the window did not end the program"
  fi
  [ ! -s "$work/err.log" ] || ! grep -qiE "critical|error" "$work/err.log" ||
    fail "standard error during the run: $(cat "$work/err.log")"
else
  fail "no window titled '$title' within 60 s: $(cat "$work/err.log")"
fi

# --- SIGTERM quits like closing ------------------------------------------------------------
start_program
if wait_for_window 60 >/dev/null; then
  kill -TERM "$program"
  if wait_for_exit "$program" 20; then
    [ "$exit_status" -eq 0 ] && pass "SIGTERM exits 0" || fail "SIGTERM exited $exit_status"
  else
    fail "SIGTERM did not end the program"
  fi
else
  fail "no window for the SIGTERM check"
fi

# --- the host log: start-up, a crash of the page's process, shutdown -----------------------
# Processes below $1, at any depth (the web process may sit below a sandbox launcher).
descendants() {
  local child
  for child in $(ps -o pid= --ppid "$1"); do
    echo "$child"
    descendants "$child"
  done
}
web_process() {
  local pid
  for pid in $(descendants "$1"); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "WebKitWebProces" ] && { echo "$pid"; return 0; }
  done
  return 1
}
# The web process below program $1 once its window $2 has drawn the page (killed while the view
# was still starting, the program itself was once seen to abort); fails when none shows up.
drawn_page_process() {
  local i
  for ((i = 0; i < 600; i++)); do
    [ "$(window_colours "$2")" -gt 8 ] 2>/dev/null && break
    sleep 0.1
  done
  for ((i = 0; i < 100; i++)); do
    web_process "$1" && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to $2 seconds for the host log to hold a record matching $1.
wait_for_record() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    grep -qE "$1" "$host_log" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
host_log="${XDG_STATE_HOME:?}/lumaro/host.log"
rm -rf "$XDG_STATE_HOME/lumaro"
start_program
if window=$(wait_for_window 60); then
  stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}\.[0-9]{3} [+-][0-9]{4}'
  wait_for_record "$stamp startup: lumaro [0-9.]+, process $program, build " 10 &&
    pass "start-up record: $(grep -m1 'startup: lumaro' "$host_log")" || fail "no start-up record in $host_log"
  wait_for_record "startup: gtk 4\.[0-9]+\.[0-9]+, webkitgtk 2\.[0-9]+\.[0-9]+, display GdkX11Display" 10 &&
    pass "toolkit record" || fail "no toolkit record: $(cat "$host_log")"
  [ "$(stat -c %a "$XDG_STATE_HOME/lumaro")" = 700 ] && [ "$(stat -c %a "$host_log")" = 600 ] &&
    pass "log folder 700, file 600" ||
    fail "log modes: $(stat -c '%a %n' "$XDG_STATE_HOME/lumaro" "$host_log")"
  # The page's process is killed once the page has been drawn, as a crash in use would meet it.
  if crashed=$(drawn_page_process "$program" "$window"); then
    # SIGKILL: the JavaScript engine's own SIGSEGV handler survives a SIGSEGV sent by kill.
    kill -KILL "$crashed"
    wait_for_record "$stamp web-process: the page's process crashed at lumaro://localhost/" 20 &&
      pass "web-process crash recorded" || fail "no crash record: $(cat "$host_log")"
  else
    fail "no web process found below $program"
  fi
  "$close_window" "$window"
  wait_for_exit "$program" 20 || fail "closing did not end the program after the crash"
  tail -n 1 "$host_log" | grep -qE "$stamp shutdown: quitting$" && pass "shutdown is the last record" ||
    fail "last record: $(tail -n 1 "$host_log")"
else
  fail "no window for the host log check: $(cat "$work/err.log")"
fi

# --- a hung page does not hold the window open ------------------------------------------
# Closing asks the page first; a page whose process no longer runs (stopped here) never
# answers, and the window closes once the answer's time limit has passed.
start_program
if window=$(wait_for_window 60); then
  if hung=$(drawn_page_process "$program" "$window"); then
    kill -STOP "$hung"
    "$close_window" "$window"
    if wait_for_exit "$program" 30; then
      [ "$exit_status" -eq 0 ] && pass "closing over a hung page exits 0" ||
        fail "closing over a hung page exited $exit_status"
    else
      fail "a hung page held the window open: $(cat "$work/err.log")"
    fi
    kill -KILL "$hung" 2>/dev/null
  else
    fail "no web process found below $program for the hung-page check"
  fi
else
  fail "no window for the hung-page check: $(cat "$work/err.log")"
fi

# --- start-up failure: the cache folder cannot be created ----------------------------------
touch "$work/not-a-folder"
XDG_CACHE_HOME="$work/not-a-folder" timeout 20 "$lumaro" >"$work/fail.out" 2>"$work/fail.err"
status=$?
[ "$status" -eq 1 ] && pass "uncreatable cache folder exits 1" || fail "uncreatable cache folder exited $status"
lines=$(wc -l <"$work/fail.err")
if [ "$lines" -eq 1 ] && grep -qE '^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [^ ].*$' "$work/fail.err"; then
  pass "dated failure line: $(cat "$work/fail.err")"
else
  fail "expected one dated line on standard error, got: $(cat "$work/fail.err")"
fi
[ "$(window_count)" -eq 0 ] && pass "no window after the failure" || fail "a window is left after the failure"

# --- no session bus: a lone, non-unique instance --------------------------------------------
# Without the web process sandbox: as root without a session bus the sandbox was seen
# writing /.flatpak-info on the machine's root. The check is about the application's
# registration, which the sandbox does not touch.
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 \
  "$lumaro" >"$work/nobus.out" 2>"$work/nobus.err" &
program=$!
pids+=("$program")
if window=$(wait_for_window 60); then
  pass "starts without a session bus"
  "$close_window" "$window"
  if wait_for_exit "$program" 20; then
    [ "$exit_status" -eq 0 ] && pass "closing exits 0 without a bus" || fail "exited $exit_status without a bus"
  else
    fail "closing did not end the program without a bus"
  fi
else
  fail "no window without a session bus: $(cat "$work/nobus.err")"
fi

# --- with a window manager: a second launch restores and focuses the minimised window -----
if command -v openbox >/dev/null && command -v xprop >/dev/null; then
  openbox >"$work/wm.log" 2>&1 &
  wm=$!
  pids+=("$wm")
  sleep 1
  start_program
  if window=$(wait_for_window 60); then
    sleep 1
    xdotool windowminimize --sync "$window"
    if xprop -id "$window" WM_STATE | grep -q "Iconic"; then
      timeout 5 "$lumaro" >"$work/second.out" 2>&1
      second=$?
      [ "$second" -eq 0 ] && pass "second launch over a minimised window exits 0" || fail "second launch exited $second"
      restored=0
      for _ in $(seq 1 50); do
        if xprop -id "$window" WM_STATE | grep -q "Normal" && [ "$(xdotool getactivewindow)" = "$window" ]; then
          restored=1
          break
        fi
        sleep 0.1
      done
      [ "$restored" -eq 1 ] && pass "the minimised window is restored and focused" ||
        fail "window not restored and focused: $(xprop -id "$window" WM_STATE _NET_WM_STATE | tr '\n' ' ')"
      [ "$(window_count)" -eq 1 ] && pass "one window after restoring" || fail "$(window_count) windows after restoring"
    else
      fail "the window manager did not minimise the window"
    fi
    "$close_window" "$window"
    wait_for_exit "$program" 20 && [ "$exit_status" -eq 0 ] || fail "closing under the window manager"
  else
    fail "no window under the window manager: $(cat "$work/err.log")"
  fi
  kill "$wm" 2>/dev/null
else
  fail "openbox and xprop are needed for the restore check (scripts/apt-packages.txt)"
fi

echo "desktop program: $failures failure(s)"
[ "$failures" -eq 0 ]
