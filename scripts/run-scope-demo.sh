#!/bin/sh
# Runs the scope program Lumora1V20 against the simulated sensor, connected at start.
#
# The program reads PanelSettings.cfg from its own directory, so the demo runs a copy
# of it in build/scope-demo/ with a settings file for the simulated sensor on
# 127.0.0.1; the program in build/bin/ and its settings stay untouched. The demo
# directory keeps what the program saves there (settings on closing, parameter files,
# the access codes set with "build/bin/lumora-access-codes --dir build/scope-demo"):
# a later run changes only the sensor's port in the settings.
#
# The sensor answers at the pace of a 115200-baud line, as a real one behind its serial
# line does (about 240 exchanges a second); SENSOR_PACE=0 lets it answer at once.
# Its request log (sensor.log, the older part in sensor.log.1) starts anew each run.
# One demo runs from the directory at a time: a second start while one runs says so
# and leaves the running one as it is.
#
#   scripts/run-scope-demo.sh            builds when needed, then runs
#   BUILD_DIR=build-x scripts/run-scope-demo.sh
#   SENSOR_PACE=0 scripts/run-scope-demo.sh
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
demo=$build/scope-demo

# The running demo's program, settings and sensor log are in use: a second start
# stops before it builds, copies or starts anything. The lock is held until the
# program ends (the program keeps it open too, the sensor does not).
mkdir -p "$demo"
exec 9>>"$demo/demo.lock"
if ! flock -n 9; then
    echo "run-scope-demo: a demo already runs from ${demo#"$root"/}; close it first" >&2
    exit 1
fi

# A fresh machine gets its packages first.
bash "$root/scripts/install-deps.sh"

# Everything the README's commands after the demo use: both programs, the simulated
# sensor and the access-code tool, in $build/bin.
echo "run-scope-demo: building in $build (the first time takes a few minutes)"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" >/dev/null
fi
cmake --build "$build" --target Lumora1V20 KelvarV54 sensor_sim lumora-access-codes panels \
    -j"$(nproc)" >/dev/null

cp "$build/bin/Lumora1V20" "$build/bin/Lumora1V20.uir" "$demo/"

log=$demo/sensor.log
out=$demo/sensor_sim.out
pace=${SENSOR_PACE:-115200}
rm -f "$log" "$log.1"
"$build/bin/sensor_sim" --tcp 0 --pace "$pace" --log "$log" >"$out" 2>&1 9>&- &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT INT TERM

port=$(sh "$(dirname "$0")/sensor-port.sh" "$out" || true)
if [ -z "$port" ]; then
    echo "run-scope-demo: the simulated sensor did not start:" >&2
    cat "$out" >&2
    exit 1
fi

# The sensor's port changes from run to run; the rest of the settings stays as the
# program saved it. The first run (or a file that is no settings file) gets a new one.
settings=$demo/PanelSettings.cfg
kept=0
sh "$root/scripts/demo-settings-port.sh" "$settings" "FILE TYPE:" "$port" || kept=$?
if [ "$kept" -gt 1 ]; then
    echo "run-scope-demo: cannot set the sensor's port in $settings" >&2
    exit 1
elif [ "$kept" -eq 1 ]; then
    printf '[GENERAL INFO]\r\nFILE TYPE: = "Panel Settings"\r\nSCOPE VERSION: = "LUMORA1-Scope V2.0"\r\nPANEL ID: = "DEMO"\r\n\r\n[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\nIP ADRESS = "127.0.0.1"\r\nPORT NUMBER = "%s"\r\n\r\n' \
        "$port" >"$settings.new"
    mv -f "$settings.new" "$settings"
fi

if [ "$pace" = 0 ]; then pacing="answering at once"; else pacing="paced as a $pace-baud line"; fi
echo "run-scope-demo: simulated sensor on 127.0.0.1:$port, $pacing (requests logged in $log)"
echo "run-scope-demo: the program runs from $demo (access codes: lumora-access-codes --dir $demo)"
"$demo/Lumora1V20"
