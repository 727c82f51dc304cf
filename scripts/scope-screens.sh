# Start-up shared by the scope program's screenshot scripts, sourced after "set -eu"
# with name (the script's name after "screenshots-"), default_display and sim_options
# set: builds, copies the program to a work directory, starts Xvfb, the simulated sensor
# and Lumora1V20 connected to it over TCP, and waits for its window. Leaves root, build,
# out, work, pids, program, window and port for the script; its trap ends them all.

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$build/screenshots-$name}
display=${SCREENSHOT_DISPLAY:-$default_display}

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target Lumora1V20 sensor_sim panels -j"$(nproc)" >/dev/null

work=$(mktemp -d "/tmp/$name-shots-XXXXXX")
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

# shellcheck disable=SC2086 # the options split into words on purpose
"$build/bin/sensor_sim" --tcp 0 $sim_options >"$work/sim.out" 2>&1 &
pids="$! $pids"
port=$(sh "$root/scripts/sensor-port.sh" "$work/sim.out" || true)
[ -n "$port" ] || { echo "screenshots-$name: no simulated sensor" >&2; exit 1; }

printf '[GENERAL INFO]\r\nFILE TYPE: = "Panel Settings"\r\nPANEL ID: = "DEMO 1"\r\n\r\n[PANEL POSITION]\r\nMAINPANEL FULLSCREEN = 0\r\nMAINPANEL LEFT = 20\r\nMAINPANEL TOP = 20\r\nMAINPANEL WIDTH = 790\r\nMAINPANEL HEIGHT = 548\r\n\r\n[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\nIP ADRESS = "127.0.0.1"\r\nPORT NUMBER = "%s"\r\n\r\n' \
    "$port" >"$work/PanelSettings.cfg"

# The print dialog offers a PDF file in the home directory: the work directory here.
(cd "$work" && HOME="$work" exec ./Lumora1V20) &
program=$!
pids="$program $pids"

window=
for _ in $(seq 100); do
    window=$(xdotool search --name "LUMORA1-Scope V2.0" 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "screenshots-$name: the program shows no window" >&2; exit 1; }
sleep 1
