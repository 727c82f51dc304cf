#!/bin/sh
# Screenshots of the scope page and SCOPEP under Xvfb with a real scan from the
# simulated sensor: the settings, the scan running, the scan plotted, the cursors
# placed, a zoom, the print dialog and its result, and the printed PDF page.
#
#   scripts/screenshots-scan.sh [OUTPUT_DIR]      (default build/screenshots-scan)
#   BUILD_DIR=build-x scripts/screenshots-scan.sh
#
# Needs xvfb, xdotool, imagemagick (import) and poppler-utils (pdftoppm). Controls are
# reached by clicking them where the resource file places them (window coordinates).
set -eu

name=scan
default_display=:93
# A scan takes 1.5 s, so the running scan can be seen.
sim_options="--scan-delay 1500"
. "$(dirname "$0")/scope-screens.sh"

shot() {
    import -window root -crop 800x560+15+15 "$out/$1.png"
}
click() {
    xdotool mousemove --window "$window" "$1" "$2" click 1
    sleep 0.5
}
# Where the resource file puts things, in window coordinates: the centre of a control
# of the scope page or of SCOPEP (by its constant), or a point of the scope graph in
# data units (sample, digits) at the graph's full view (0..128, 0..4100).
locate() {
    python3 - "$work/Lumora1V20.uir" "$@" <<'PY'
import json, sys
panels = {p["constant"]: p for p in json.load(open(sys.argv[1]))["panels"]}
main = panels["MAINP"]
tab = next(c for c in main["controls"] if c["kind"] == "tab")
page = next(p for p in tab["pages"] if p["constant"] == "PAGE_SCOPE")
scope = panels["SCOPEP"]
def find(controls, constant):
    return next((c for c in controls if c["constant"] == constant), None)
if sys.argv[2] == "graph":
    g = find(scope["controls"], "SCOPE_GRAPH")
    # The plot area inside the graph: room for the tick labels and the axis names.
    left = scope["left"] + g["left"] + 56
    top = scope["top"] + g["top"] + 12
    width, height = g["width"] - 56 - 21, g["height"] - 12 - 40
    x, y = float(sys.argv[3]), float(sys.argv[4])
    print(int(left + x * width / 128), int(top + height - y * height / 4100))
else:
    c = find(page["controls"], sys.argv[2])
    if c is not None:  # a page sits 4 right and 23 down in its tab control
        print(tab["left"] + 4 + c["left"] + c["width"] // 2, tab["top"] + 23 + c["top"] + c["height"] // 2)
    else:
        c = find(scope["controls"], sys.argv[2])
        print(scope["left"] + c["left"] + c["width"] // 2, scope["top"] + c["top"] + c["height"] // 2)
PY
}
graph_point() {
    locate graph "$1" "$2"
}

click 188 78                      # the SCOPE tab: the scope page and SCOPEP
shot 1-scope-page
click $(locate GET_CYCLE_TIME)
click $(locate TRIGGER_MODE)      # RISING EDGE, the item below SINGLE SHOT
xdotool key Down Return
sleep 0.5
set -- $(locate SCAN_RATE)
xdotool mousemove --window "$window" $(($1 - 10)) "$2" click --repeat 3 1   # SCAN RATE 4
xdotool type 4
xdotool key Return
sleep 0.3
shot 2-settings
click $(locate SCAN)
sleep 0.5
shot 3-scan-running
sleep 2
shot 4-scan-plotted

click $(graph_point 26 3200)      # cursor 1 to the crest
click $(graph_point 58 800)       # cursor 2 to the trough
shot 5-cursors

# Ctrl and a dragged left button: a zoom into the first crest.
set -- $(graph_point 5 1800)
xdotool mousemove --window "$window" "$1" "$2" keydown ctrl mousedown 1
set -- $(graph_point 50 3600)
xdotool mousemove --window "$window" "$1" "$2"
sleep 0.2
xdotool mouseup 1 keyup ctrl
sleep 0.5
shot 6-zoomed

click $(locate SCOPE_COMMENT)     # the comment, printed with the screen
xdotool type "Rising edge at 2000 digits, SCAN RATE 4."
xdotool key Return
xdotool type "Cursors on the first crest and trough."
sleep 0.3
click $(locate PRINT)             # the print dialog
sleep 1
shot 7-print-dialog
xdotool key Return                # print to the offered PDF file
sleep 2
shot 8-print-result
xdotool key Return
sleep 0.5

if [ -f "$work/Report.pdf" ]; then
    pdftoppm -png -r 80 -singlefile "$work/Report.pdf" "$out/9-printed-page"
    cp "$work/Report.pdf" "$out/printed.pdf"
else
    echo "screenshots-scan: nothing was printed" >&2
fi
click $(locate ZOOM_1_1)
shot 10-zoom-1-1

kill "$program"
wait "$program" 2>/dev/null || true
echo "screenshots-scan: pictures in $out"
