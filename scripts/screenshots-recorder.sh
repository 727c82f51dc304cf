#!/bin/sh
# Screenshots of the data recorder under Xvfb against the simulated sensor: the
# recorder page in each record mode (before, during and after a run), its
# questions and messages, and GRAPHP with the RAW and TEMP graphs after a recording.
#
#   scripts/screenshots-recorder.sh [OUTPUT_DIR]   (default build/screenshots-recorder)
#   BUILD_DIR=build-x scripts/screenshots-recorder.sh
#
# Needs xvfb, xdotool and imagemagick (import). Controls are reached by clicking at
# the positions the resource file gives them (the window at its size of 790 x 548);
# popups are answered with the keyboard (a question's Yes with Alt+Y: No is its default).
set -eu

name=recorder
default_display=:96
# Ten triggered frames a second while a triggered run is on.
sim_options="--trigger-rate 10"
. "$(dirname "$0")/scope-screens.sh"

shot() {
    import -window root -crop 830x600+0+0 "$out/$1.png"
}
# A click at (x, y) of the main panel.
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.5
}
key() {
    xdotool key "$@"
    sleep 0.5
}
# Types a value into the field at (x, y) and commits it with Enter.
enter() {
    click "$1" "$2"
    key ctrl+a
    xdotool type --delay 30 "$3"
    key Return
}
# The record mode ring: steps down through its items from the one shown.
mode_down() {
    click 144 123
    i=0
    while [ "$i" -lt "$1" ]; do key Down; i=$((i + 1)); done
    key Return
}

# Main-panel positions: tabs at y 78; the recorder page's origin lies at (6, 90).
recorder_tab="150 78"
interval="76 169"
values="212 169"
start="76 290"        # START RECORD, START TRIG REC and MANUAL RECORD share it
stop_record="212 290"
record_file="76 373"
show_graph="212 373"
signal="356 96"       # on GRAPHP
close_graph="730 96"

click $recorder_tab
shot 01-recorder-counted-start

enter $interval 0.1
enter $values 20
shot 02-recorder-counted-interval-raised

click $record_file
sleep 0.5
shot 03-record-file-dialog
key ctrl+a
xdotool type --delay 10 "$work/record.dat"
key Return

click $start
shot 04-start-question
key alt+y
shot 05-start-warning
key Return
sleep 2
shot 06-recorder-counted-running
sleep 4
shot 07-file-saved
key Return
shot 08-recorder-counted-done

click $show_graph
shot 09-graph-raw
click $signal
key Down
key Return
shot 10-graph-temp
click $close_graph

mode_down 1
shot 11-recorder-continuous
enter $interval 0.5
click $start
key alt+y
key Return
sleep 3
shot 12-recorder-continuous-running
click $stop_record
key Return
shot 13-recorder-continuous-done

mode_down 1
shot 14-recorder-manual
for _ in 1 2 3; do click $start; done
shot 15-recorder-manual-three

mode_down 1
shot 16-recorder-triggered
click $start
key alt+y
key Return
sleep 3
shot 17-recorder-triggered-running
click $stop_record
key Return
shot 18-recorder-triggered-done

click $show_graph
shot 19-graph-after-triggered

kill "$program"
wait "$program" 2>/dev/null || true
cp "$work/record.dat" "$out/record.dat" 2>/dev/null || true
echo "screenshots-recorder: pictures in $out"
