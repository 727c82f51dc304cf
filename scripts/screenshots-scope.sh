#!/bin/sh
# Screenshots of the scope program under Xvfb against the simulated sensor: every tab
# page that shows without an access code, the scope and signal-graph panels, and DATAP
# after a few seconds of GO.
#
#   scripts/screenshots-scope.sh [OUTPUT_DIR]      (default build/screenshots-scope)
#   BUILD_DIR=build-x scripts/screenshots-scope.sh
#
# Needs xvfb, xdotool and imagemagick (import). Pages are reached by clicking their
# tabs at the positions the resource file gives them.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/screenshots-scope}
display=${SCREENSHOT_DISPLAY:-:97}

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target Lumora1V20 sensor_sim panels -j"$(nproc)" >/dev/null

work=$(mktemp -d /tmp/scope-shots-XXXXXX)
mkdir -p "$out"
cp "$build/bin/Lumora1V20" "$build/bin/Lumora1V20.uir" "$work/"

pids=
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb "$display" -screen 0 1000x700x24 -nolisten tcp >/dev/null 2>&1 &
pids="$! $pids"
export DISPLAY=$display
unset QT_QPA_PLATFORM

"$build/bin/sensor_sim" --tcp 0 >"$work/sim.out" 2>&1 &
pids="$! $pids"
port=$(sh "$(dirname "$0")/sensor-port.sh" "$work/sim.out" || true)
[ -n "$port" ] || { echo "screenshots-scope: no simulated sensor" >&2; exit 1; }

printf '[GENERAL INFO]\r\nFILE TYPE: = "Panel Settings"\r\nPANEL ID: = "DEMO 1"\r\n\r\n[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = 20\r\nMAINPANEL TOP = 20\r\nMAINPANEL WIDTH = 790\r\nMAINPANEL HEIGHT = 548\r\n\r\n[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\nIP ADRESS = "127.0.0.1"\r\nPORT NUMBER = "%s"\r\n\r\n' \
    "$port" >"$work/PanelSettings.cfg"

"$work/Lumora1V20" &
program=$!
pids="$program $pids"

window=
for _ in $(seq 100); do
    window=$(xdotool search --name "LUMORA1-Scope V2.0" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "screenshots-scope: the program shows no window" >&2; exit 1; }
sleep 1

shot() {
    import -window root -crop 800x560+15+15 "$out/$1.png"
}
# A click at (x, y) of the main panel.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click "${3:-1}"
    sleep 0.6
}

# The tabs of TAB_MAIN at the window's own size (790 x 548).
tab_y=78
click 28 $tab_y;  shot 1-comm
click 72 $tab_y;  shot 2-para1
click 113 $tab_y; shot 3-para2
click 150 $tab_y; shot 4-recorder
click 72 $tab_y
xdotool key --window "$window" F11
sleep 3
shot 5-data-during-go
xdotool key --window "$window" F12
sleep 0.5
click 188 $tab_y; shot 6-scope
click 150 $tab_y
click 212 373  # SIGNAL GRAPH on the recorder page
shot 7-signal-graph

kill "$program"
wait "$program" 2>/dev/null || true
echo "screenshots-scope: pictures in $out"
