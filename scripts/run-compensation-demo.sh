#!/bin/bash
# Runs the compensation program KelvarV54 against the simulated sensor: a three-channel
# sensor ("LUMORA3 V1.3 SIM") on 127.0.0.1, the program connected to it over TCP/IP, and
# the sample temperature runs of tools/sample_data ready for LOAD DATA FILE.
#
#   scripts/run-compensation-demo.sh [BUILD_DIR]
#
# The program runs from BUILD_DIR/compensation-demo (its settings file stays there
# between runs); the sensor's request log, new each run, is
# BUILD_DIR/compensation-demo/sensor.log. The sensor answers at the pace of a
# 115200-baud line; SENSOR_PACE=0 lets it answer at once. One demo runs from the
# directory at a time: a second start while one runs says so and leaves it as it is.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$here/build}")"
sim="$build/bin/sensor_sim"
kelvar="$build/bin/KelvarV54"
demo="$build/compensation-demo"

# The running demo's program, settings and sensor log are in use: a second start
# stops before it builds, copies or starts anything. The lock is held until the
# program ends (the program keeps it open too, the sensor does not).
mkdir -p "$demo"
exec 9>>"$demo/demo.lock"
if ! flock -n 9; then
    echo "run-compensation-demo: a demo already runs from ${demo#"$here"/}; close it first" >&2
    exit 1
fi

# A fresh machine gets its packages first.
bash "$here/scripts/install-deps.sh"
# Everything the README's commands after the demo use: both programs, the simulated
# sensor and the access-code tool, in $build/bin.
echo "run-compensation-demo: building in $build (the first time takes a few minutes)"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target KelvarV54 Lumora1V20 sensor_sim lumora-access-codes panels \
    >/dev/null

cp "$kelvar" "$demo/"
cp "$here/panels/KelvarV54.uir" "$demo/"
bash "$here/tools/sample_data/make_sample_data.sh" "$demo" >/dev/null

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null || true; }
trap cleanup EXIT

rm -f "$demo/sensor.log" "$demo/sensor.log.1"
"$sim" --tcp 0 --id "LUMORA3 V1.3 SIM" --pace "${SENSOR_PACE:-115200}" --log "$demo/sensor.log" \
    >"$demo/sensor.out" 2>&1 9>&- &
sim_pid=$!
port=$(sh "$(dirname "$0")/sensor-port.sh" "$demo/sensor.out" || true)
[ -n "$port" ] || { echo "run-compensation-demo: the simulated sensor did not start" >&2; cat "$demo/sensor.out" >&2; exit 1; }

# Point the settings at the sensor (keeping the rest of an earlier run's file).
settings="$demo/PanelSettings.cfg"
if [ -f "$settings" ] && grep -q '^FILE TYPE = "Panel Settings"' "$settings"; then
    sed -i -e 's/^COMPROTOCOL = .*/COMPROTOCOL = 1\r/' -e 's/^IP ADRESS = .*/IP ADRESS = "127.0.0.1"\r/' \
        -e "s/^PORT NUMBER = .*/PORT NUMBER = \"$port\"\r/" "$settings"
else
    printf '[GENERAL INFO]\r\nFILE TYPE = "Panel Settings"\r\n\r\n[DIRECTORIES]\r\nDATA FILE = "%s"\r\nEQUATION FILE = "%s"\r\n\r\n[COMMUNICATION SETTINGS]\r\nCOMPROTOCOL = 1\r\nCOMPORT = 1\r\nBAUDRATE = 4\r\nIP ADRESS = "127.0.0.1"\r\nPORT NUMBER = "%s"\r\n\r\n' \
        "$demo/three_channel_run.dat" "$demo/equation.equ" "$port" >"$settings"
fi

echo "simulated sensor on 127.0.0.1:$port (log: $demo/sensor.log)"
echo "LOAD DATA FILE offers $demo/three_channel_run.dat"
"$demo/KelvarV54"
