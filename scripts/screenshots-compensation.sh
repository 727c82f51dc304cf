#!/bin/bash
# Screenshots of the compensation program under a virtual display: every data, curve
# and correction page of the main panel after importing the three-channel sample run,
# at the default size, and the interface panel (scripts/screenshots-sizes.sh takes
# other window sizes too).
#
#   scripts/screenshots-compensation.sh [BUILD_DIR] [OUTPUT_DIR]
#
# Needs xvfb-run (scripts/install-deps.sh installs it).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-$here/build}")"
out="$(realpath -m "${2:-$build/screenshots-compensation}")"
tool="$build/bin/kelvar_screens"
if [ ! -x "$tool" ]; then
    cmake -S "$here" -B "$build" >/dev/null
    cmake --build "$build" -j"$(nproc)" --target kelvar_screens
fi

work="$(mktemp -d /tmp/screenshots-compensation-XXXXXX)"
trap 'rm -rf "$work"' EXIT
bash "$here/tools/sample_data/make_sample_data.sh" "$work" >/dev/null

mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x800x24" \
    "$tool" "$out" "$work/three_channel_run.dat" "$here/panels/KelvarV54.uir"
