#!/bin/bash
# Screenshots of both programs under a virtual display: the scope program's main
# panel with the default info text, with a logo bitmap and info texts, and with a
# help popup open; the compensation program with a help popup open. Each program
# runs from a temporary program directory against the simulated sensor on loopback.
#
#   scripts/screenshots-help.sh [BUILD_DIR] [OUTPUT_DIR]
#
# Needs xvfb-run, xdotool and ImageMagick (scripts/install-deps.sh installs them).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$here/build}")"
out="$(realpath -m "${2:-$here/build/screenshots-help}")"
mkdir -p "$out"

find_exe() {
    local found
    found="$(find "$build" -type f -name "$1" -perm -u+x 2>/dev/null | head -n 1)"
    [ -n "$found" ] || { echo "screenshots-help: $1 not found under $build" >&2; exit 1; }
    echo "$found"
}
scope="$(find_exe Lumora1V20)"
kelvar="$(find_exe KelvarV54)"
sim="$(find_exe sensor_sim)"

if [ -z "${SCREENSHOTS_IN_XVFB:-}" ]; then
    export SCREENSHOTS_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1100x720x24" "$0" "$build" "$out"
fi

work="$(mktemp -d /tmp/screenshots-help-XXXXXX)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A program directory: the executable, its resource file and a settings file that
# points at a sensor on 127.0.0.1:port.
# The two programs name the file type differently ("FILE TYPE:" and "FILE TYPE").
program_dir() { # name exe uir port file-type-tag
    local dir="$work/$1"
    mkdir -p "$dir"
    cp "$2" "$dir/"
    cp "$here/panels/$3" "$dir/"
    printf '[GENERAL INFO]\r\n%s = "Panel Settings"\r\n\r\n[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\nIP ADRESS = "127.0.0.1"\r\nPORT NUMBER = "%s"\r\n\r\n' \
        "$5" "$4" >"$dir/PanelSettings.cfg"
    echo "$dir"
}

start_sensor() { # log file; prints the port
    "$sim" --tcp 0 "$@" >"$work/sim.out" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do
        port="$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/sim.out")"
        [ -n "$port" ] && { echo "$port"; return; }
        sleep 0.1
    done
    echo "screenshots-help: the simulated sensor did not start" >&2
    exit 1
}

# Waits for a window with this title; prints its id.
wait_window() {
    for _ in $(seq 100); do
        id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
        [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "screenshots-help: no window \"$1\"" >&2
    exit 1
}

shot() { sleep 0.8; import -window root "$out/$1.png"; echo "$out/$1.png"; }

# Right click at (x, y) of the window's client area.
right_click() { # window x y
    xdotool mousemove --window "$1" "$2" "$3" click 3
}

# Ends a program (SIGTERM closes its main panel), by force if it does not go in time.
stop_program() { # pid
    kill "$1" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Closes the help popup with its button (Enter).
close_popup() { # popup window
    xdotool windowfocus "$1" 2>/dev/null || true
    xdotool key Return 2>/dev/null || true
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name '^INFO!$' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
}

run_scope() { # name; runs the scope program of $work/name until killed
    (cd "$work/$1" && exec ./Lumora1V20) >"$work/$1.out" 2>&1 &
    pids+=($!)
    scope_pid=$!
}

port="$(start_sensor)"

# 1. No logo files: the one default info text.
program_dir scope-default "$scope" Lumora1V20.uir "$port" "FILE TYPE:" >/dev/null
run_scope scope-default
win="$(wait_window "LUMORA1-Scope V2.0")"
shot scope-default-info-text
stop_program "$scope_pid"

# 2. A logo bitmap and two info texts from the settings file.
dir="$(program_dir scope-logo "$scope" Lumora1V20.uir "$port" "FILE TYPE:")"
convert -size 260x50 xc:'#1f4e79' -fill white -font DejaVu-Sans-Bold -pointsize 30 \
    -gravity center -annotate +0+0 'LUMORA' -type TrueColor "BMP3:$dir/Logo.bmp"
printf '[DECORATION]\r\nATTR_FRAME_COLOR = 2051961\r\n\r\n[SHOW INFO TEXT 1]\r\nTEXT = "LUMORA1-Scope V2.0"\r\nTOP = 12\r\nLEFT = 286\r\nSIZE = 18\r\nBG_COLOR = 16777215\r\nTEXT_COLOR = 2051961\r\n\r\n[SHOW INFO TEXT 2]\r\nTEXT = "Optical sensor lab, bench 2"\r\nTOP = 36\r\nLEFT = 288\r\nSIZE = 9\r\nBG_COLOR = 16777215\r\nTEXT_COLOR = 4210752\r\n\r\n' \
    >"$dir/LogoSettings.ini"
run_scope scope-logo
win="$(wait_window "LUMORA1-Scope V2.0")"
shot scope-logo
# 3. The help popup of SEND (left 6, top 506, 135 x 34 in the panel).
right_click "$win" 70 523
popup="$(wait_window "INFO!")"
shot scope-help-popup
close_popup "$popup"
stop_program "$scope_pid"

# 4. The compensation program with the help popup of CONNECT (left 300, top 23, 90 x 26).
program_dir kelvar "$kelvar" KelvarV54.uir "$port" "FILE TYPE" >/dev/null
(cd "$work/kelvar" && exec ./KelvarV54) >"$work/kelvar.out" 2>&1 &
pids+=($!)
kelvar_pid=$!
win="$(wait_window "KELVAR-Scope V5.4")"
shot kelvar-main
right_click "$win" 345 36
popup="$(wait_window "INFO!")"
shot kelvar-help-popup
close_popup "$popup"
stop_program "$kelvar_pid"
