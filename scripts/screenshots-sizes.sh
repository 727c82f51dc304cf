#!/bin/bash
# Screenshots of every page of both programs at several window sizes: the default
# size, the windows' minimum size and 150 %, unless sizes are given.
#
#   scripts/screenshots-sizes.sh [OUTPUT_DIR] [WxH ...]   (default build/screenshots-sizes)
#   BUILD_DIR=build-x scripts/screenshots-sizes.sh
#
# The pictures are named SIZE-PAGE.png, in OUTPUT_DIR/scope and OUTPUT_DIR/compensation.
# Needs xvfb-run (scripts/install-deps.sh installs it).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${BUILD_DIR:-$here/build}")"
out="$(realpath -m "${1:-$build/screenshots-sizes}")"
shift || true
if [ "$#" -gt 0 ]; then
    sizes=("$@")
else
    # The default, the minimum the resource files give the main windows, and 150 %.
    min=$(python3 -c 'import json,sys; p=[p for p in json.load(open(sys.argv[1]))["panels"] if p["constant"]=="MAINP"][0]; print("%dx%d" % (p["min_width"], p["min_height"]))' "$here/panels/Lumora1V20.uir")
    sizes=(790x548 "$min" 1185x822)
fi

cmake -S "$here" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target scope_screens kelvar_screens panels >/dev/null

work="$(mktemp -d /tmp/screenshots-sizes-XXXXXX)"
trap 'rm -rf "$work"' EXIT
bash "$here/tools/sample_data/make_sample_data.sh" "$work" >/dev/null

mkdir -p "$out/scope" "$out/compensation"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$build/bin/scope_screens" "$out/scope" "$here/panels/Lumora1V20.uir" "${sizes[@]}"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$build/bin/kelvar_screens" "$out/compensation" "$work/three_channel_run.dat" \
    "$here/panels/KelvarV54.uir" "${sizes[@]}"
echo "screenshots-sizes: pictures in $out"
