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

name=scope
default_display=:97
sim_options=""
. "$(dirname "$0")/scope-screens.sh"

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
