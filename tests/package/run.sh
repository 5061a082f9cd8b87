#!/usr/bin/env bash
# The Debian package installed where nothing else is:
#   tests/package/run.sh [lumaro_VERSION_amd64.deb]
# Builds a fresh Debian 12 root with mmdebstrap from the Debian mirrors this machine's apt
# already uses, installs the package there with `apt-get install ./lumaro_*.deb` (its Depends
# must bring everything), starts `lumaro` in that root (a private mount namespace with the root
# as /, through bwrap: WebKit's web process sandbox refuses a plain chroot) on an Xvfb display
# with a session bus, both running outside, checks that the window shows the sign-in form, signs
# in against the stand-in service outside the root (127.0.0.1:8790, taking turns on that port
# with the other suites) and sees the rooms list.
# Without an argument it builds the release configuration and its package first. Needs root.
# Takes a few minutes, most of it downloading and unpacking packages.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
suite=bookworm
title="Lumaro AI 主持端"
phone=13800000000
password=lumaro-dev

say() { echo "package: $*"; }
die() { echo "package: FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || { echo "package: needs root (mmdebstrap and the mount namespace)" >&2; exit 77; }
for tool in mmdebstrap bwrap Xvfb dbus-daemon xdotool import convert curl; do
  command -v "$tool" >/dev/null || die "$tool is not installed (scripts/setup.sh installs it)"
done

deb=${1:-}
if [ -z "$deb" ]; then
  say "building the release configuration and its package"
  bash "$repo/scripts/build.sh" release
  (cd "$repo/build/release" && cpack >/dev/null)
  deb=$(ls -t "$repo"/build/release/lumaro_*_amd64.deb | head -n 1)
fi
[ -f "$deb" ] || die "no package at $deb"
deb=$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")

work=$(mktemp -d "${TMPDIR:-/tmp}/lumaro-package.XXXXXX")
root=$work/root
pids=()
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ "$status" -eq 0 ] || [ -n "${CI:-}" ]; then
    rm -rf "$work"
  else
    echo "package: logs and screenshots kept in $work" >&2
  fi
}
trap cleanup EXIT

# The machine's own apt sources for the suite, exactly as configured (one-line or deb822 files).
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] && grep -qE "^[^#]*\\b$suite(\\s|-|$)" "$file" && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || die "no apt source for $suite in /etc/apt/sources.list*"
say "root from the apt sources in ${sources[*]}"

started=$(date +%s)
mkdir -p "$work/deb"
cp "$deb" "$work/deb/"
# The smallest root that has apt; the package brings the rest.
if ! mmdebstrap --variant=apt --quiet \
  --customize-hook="copy-in $work/deb/$(basename "$deb") /tmp" \
  --customize-hook='chroot "$1" sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y ./lumaro_*.deb"' \
  --customize-hook='chroot "$1" apt-get clean' \
  "$suite" "$root" "${sources[@]}" >"$work/mmdebstrap.log" 2>&1; then
  tail -n 40 "$work/mmdebstrap.log" >&2
  die "mmdebstrap or the package's installation failed (log: $work/mmdebstrap.log)"
fi
[ -x "$root/usr/bin/lumaro" ] || die "the package installed no /usr/bin/lumaro"
say "root built and the package installed in $(($(date +%s) - started)) s ($(du -sm "$root" | cut -f1) MiB)"

# Xvfb and the session bus run outside the root; their sockets are bound into it.
exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1920x1200x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 30 -u "$display_fd" display || die "Xvfb did not start: $(cat "$work/xvfb.log")"
exec {display_fd}>&-
export DISPLAY=":$display"
# A bus that starts no services: this machine's own (the accessibility bus among them) would
# run outside the root, and the web process sandbox would look for their sockets inside it.
mkdir -p "$work/bus"
cat >"$work/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus/socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/bus/socket" ] && break; sleep 0.1; done
[ -S "$work/bus/socket" ] || die "the session bus did not start: $(cat "$work/dbus.log")"

# The stand-in on the page's fixed service origin; the port is shared with the other suites.
lock=${TMPDIR:-/tmp}/lumaro-service-port.lock
exec 9>"$lock"
flock -w 1200 9 || die "$lock stayed taken for 20 minutes"
if (exec 3<>/dev/tcp/127.0.0.1/8790) 2>/dev/null; then
  say "using the service that already listens on 127.0.0.1:8790"
else
  "$repo/devservice/bin/devservice" --port 8790 --admin-phone "$phone" --admin-password "$password" \
    >"$work/devservice.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 600); do grep -q '^listening on ' "$work/devservice.log" && break; sleep 0.1; done
  grep -q '^listening on ' "$work/devservice.log" || die "the stand-in did not start: $(cat "$work/devservice.log")"
fi
service=http://127.0.0.1:8790
curl -fsS -X POST -H 'Content-Type: application/json' -d '{}' "$service/__dev/reset" >/dev/null
# Every sign-in and rooms-list request is counted (a 1 ms delay that otherwise answers normally).
for route in /auth/login /admin/rooms; do
  curl -fsS -X POST -H 'Content-Type: application/json' \
    -d "{\"route\":\"$route\",\"kind\":\"delay\",\"delayMs\":1,\"untilCleared\":true}" "$service/__dev/faults" >/dev/null
done
hits() {
  curl -fsS "$service/__dev/faults" | jq --arg route "$1" '[.data[] | select(.route == $route) | .hits] | add // 0'
}

bwrap --bind "$root" / --dev /dev --proc /proc --ro-bind /sys /sys --tmpfs /tmp \
  --bind /tmp/.X11-unix /tmp/.X11-unix --bind "$work/bus" /run/session-bus \
  --die-with-parent --new-session \
  env -i PATH=/usr/bin:/bin HOME=/root DISPLAY="$DISPLAY" GDK_BACKEND=x11 LANG=C.UTF-8 NO_AT_BRIDGE=1 GTK_A11Y=none \
  DBUS_SESSION_BUS_ADDRESS=unix:path=/run/session-bus/socket XDG_RUNTIME_DIR=/tmp \
  /usr/bin/lumaro >"$work/lumaro.log" 2>&1 &
lumaro=$!
pids+=("$lumaro")

window=""
for _ in $(seq 600); do
  window=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  kill -0 "$lumaro" 2>/dev/null || die "lumaro ended: $(cat "$work/lumaro.log")"
  sleep 0.1
done
[ -n "$window" ] || die "no window titled '$title' within 60 s: $(cat "$work/lumaro.log")"

# Pixels of colour $1 (within a few steps) in a screenshot of the window, kept as $work/$2.png.
pixels_of() {
  import -window "$window" "$work/$2.png" 2>/dev/null || { echo 0; return; }
  convert "$work/$2.png" -fuzz 6% -fill black +opaque "$1" -fill white -opaque "$1" \
    -colorspace Gray -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Waits up to $2 seconds for at least $3 pixels of colour $1 in screenshot $4.
wait_for_colour() {
  local colour=$1 limit=$2 least=$3 name=$4 count=0 i
  for ((i = 0; i < limit * 2; i++)); do
    count=$(pixels_of "$colour" "$name")
    [ "$count" -ge "$least" ] && { echo "$count"; return 0; }
    sleep 0.5
  done
  echo "$count"
  return 1
}

# The sign-in form: its full-width blue "登录" button (blue-600, 28rem card, 3rem high).
login_blue='#155dfc'
room_green='#009966'
if count=$(wait_for_colour "$login_blue" 90 8000 sign-in); then
  say "the window shows the sign-in form (the sign-in button: $count blue pixels)"
else
  die "no sign-in form in the window after 90 s ($count blue pixels; screenshot $work/sign-in.png)"
fi

# Type the account: the first Tab focuses the phone field, the second the password.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --window "$window" Tab
xdotool type --window "$window" --delay 20 "$phone"
xdotool key --window "$window" Tab
xdotool type --window "$window" --delay 20 "$password"
xdotool key --window "$window" Return

# The rooms list: the green "进入房间" buttons of the cards, after the page asked for the list.
if count=$(wait_for_colour "$room_green" 90 3000 rooms); then
  say "signed in; the rooms list shows ($count green pixels of the cards' enter buttons)"
else
  die "no rooms list 90 s after signing in ($count green pixels; screenshot $work/rooms.png; $(hits /auth/login) sign-in requests)"
fi
logins=$(hits /auth/login)
lists=$(hits /admin/rooms)
[ "$logins" -ge 1 ] && [ "$lists" -ge 1 ] || die "the service saw $logins sign-in and $lists rooms-list requests"
say "the service saw $logins sign-in and $lists rooms-list requests"
[ "$(pixels_of "$login_blue" rooms-after)" -lt 8000 ] || die "the sign-in button is still on show"

curl -fsS -X DELETE "$service/__dev/faults" >/dev/null
# SIGTERM to the program itself (bwrap's child), which quits as closing its window does; bwrap
# then ends with the program's status.
program=$(cat "/proc/$lumaro/task/$lumaro/children" 2>/dev/null | awk '{ print $1 }')
[ -n "$program" ] || die "no program process under bwrap"
kill -TERM "$program"
wait "$lumaro" && status=0 || status=$?
[ "$status" -eq 0 ] || die "lumaro exited $status on SIGTERM: $(cat "$work/lumaro.log")"
say "passed in $(($(date +%s) - started)) s"
