#!/usr/bin/env bash
# Runs a command under its own Xvfb display inside a private D-Bus session, with the XDG
# folders in a temporary directory that is removed afterwards:
#   with_display.sh <command> [args...]
# Exports LUMARO_TEST_HOME (the temporary directory) to the command.
set -uo pipefail

# As root, with the web process sandbox on and no session bus, WebKit was seen writing an
# empty read-only /.flatpak-info; GLib then treats every process as sandboxed. Never run
# a window test on such a machine: clear the leftover, and fail when it comes back.
check_flatpak_info() {
  if [ -e /.flatpak-info ]; then
    if [ ! -s /.flatpak-info ]; then
      chmod u+w /.flatpak-info 2>/dev/null
      rm -f /.flatpak-info 2>/dev/null
    fi
    if [ -e /.flatpak-info ]; then
      echo "with_display: /.flatpak-info exists on this machine; refusing to run window tests" >&2
      exit 1
    fi
  fi
}
check_flatpak_info

for tool in Xvfb dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "with_display: $tool is not installed" >&2; exit 1; }
done
[ -e /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so ] || [ -n "$(ls /usr/lib/*/dri/*swrast* 2>/dev/null)" ] ||
  { echo "with_display: Mesa (libgl1-mesa-dri) is missing; the web process needs it" >&2; exit 1; }

home=$(mktemp -d "${TMPDIR:-/tmp}/lumaro-display.XXXXXX")
mkdir -p "$home/cache" "$home/data" "$home/config" "$home/runtime"
chmod 700 "$home/runtime"

# Xvfb picks a free display itself and writes its number to the given descriptor.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1920x1200x24 -nolisten tcp -noreset >"$home/xvfb.log" 2>&1 &
xvfb_pid=$!

cleanup() {
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

display=""
if read -r -t 20 -u "$display_fd" display && [ -n "$display" ]; then
  :
else
  echo "with_display: Xvfb did not start" >&2
  cat "$home/xvfb.log" >&2
  exit 1
fi
exec {display_fd}>&-

env -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  DISPLAY=":$display" GDK_BACKEND=x11 \
  XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  XDG_STATE_HOME="$home/state" \
  XDG_RUNTIME_DIR="$home/runtime" LUMARO_TEST_HOME="$home" \
  NO_AT_BRIDGE=1 \
  dbus-run-session -- "$@"
status=$?
check_flatpak_info
exit "$status"
