#!/bin/bash
# Screenshots of the scope program's access-code popup and of its offset page at
# both access levels, under a virtual display against the simulated sensor on
# loopback. The two access codes are set in a temporary program directory with
# lumora-access-codes; the script types them as a user would.
#
#   scripts/screenshots-offset.sh [BUILD_DIR] [OUTPUT_DIR]
#
# Needs xvfb-run, xdotool and ImageMagick (scripts/install-deps.sh installs them).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$here/build}")"
out="$(realpath -m "${2:-$here/build/screenshots-offset}")"
mkdir -p "$out"

find_exe() {
    local found
    found="$(find "$build" -type f -name "$1" -perm -u+x 2>/dev/null | head -n 1)"
    [ -n "$found" ] || { echo "screenshots-offset: $1 not found under $build" >&2; exit 1; }
    echo "$found"
}
scope="$(find_exe Lumora1V20)"
sim="$(find_exe sensor_sim)"
codes="$(find_exe lumora-access-codes)"

if [ -z "${SCREENSHOTS_IN_XVFB:-}" ]; then
    export SCREENSHOTS_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1100x720x24" "$0" "$build" "$out"
fi

work="$(mktemp -d /tmp/screenshots-offset-XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

"$sim" --tcp 0 >"$work/sim.out" 2>&1 &
pids+=($!)
port=$(sh "$(dirname "$0")/sensor-port.sh" "$work/sim.out" || true)
[ -n "$port" ] || { echo "screenshots-offset: the simulated sensor did not start" >&2; exit 1; }

dir="$work/scope"
mkdir -p "$dir"
cp "$scope" "$dir/"
cp "$here/panels/Lumora1V20.uir" "$dir/"
printf '[GENERAL INFO]\r\nFILE TYPE: = "Panel Settings"\r\n\r\n[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\nIP ADRESS = "127.0.0.1"\r\nPORT NUMBER = "%s"\r\n\r\n' \
    "$port" >"$dir/PanelSettings.cfg"
first="firstcode"
second="secondcode"
printf '%s\n' "$first" | "$codes" set 1 --dir "$dir" >/dev/null
printf '%s\n' "$second" | "$codes" set 2 --dir "$dir" >/dev/null

# Waits for a window with this title; prints its id.
wait_window() {
    for _ in $(seq 100); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "screenshots-offset: no window \"$1\"" >&2
    exit 1
}
wait_gone() {
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    echo "screenshots-offset: window \"$1\" stays open" >&2
    exit 1
}

shot() { sleep 0.8; import -window root "$out/$1.png"; echo "$out/$1.png"; }

(cd "$dir" && exec ./Lumora1V20) >"$work/scope.out" 2>&1 &
pids+=($!)
win="$(wait_window "LUMORA1-Scope V2.0")"
sleep 1

# The PARA 1 tab, then a free spot of its frame right of DEAD TIME (window coordinates).
open_popup() {
    xdotool mousemove --window "$win" 67 75 click 1
    sleep 0.3
    xdotool mousemove --window "$win" 230 440 click --repeat 2 --delay 60 3
    wait_window "ACCESS CODE"
}
enter_code() { # code
    local popup
    popup="$(open_popup)"
    sleep 0.3
    xdotool type --window "$popup" --delay 40 "$1"
    shot "$2"
    xdotool key --window "$popup" Return
    wait_gone "ACCESS CODE"
}
# GET OFFSET on the offset page: the values of the sensor in the boxes.
get_offset() {
    xdotool mousemove --window "$win" 75 156 click 1
    sleep 0.5
}

enter_code "$first" access-code-popup
get_offset
shot offset-page-first-level

enter_code "$second" access-code-popup-second
get_offset
shot offset-page-second-level

# A wrong code: the message over the popup.
popup="$(open_popup)"
sleep 0.3
xdotool type --window "$popup" --delay 40 "nocode"
xdotool key --window "$popup" Return
wait_window "ATTENTION!" >/dev/null
shot access-code-wrong

# A refused code file: the right code gets the file's name and the reason instead.
xdotool key Return
wait_gone "ATTENTION!"
chmod 0666 "$dir/AccessCodes.ini"
xdotool type --window "$popup" --delay 40 "$first"
xdotool key --window "$popup" Return
wait_window "ATTENTION!" >/dev/null
shot access-code-refused
