#!/usr/bin/env bash
# Runs every fuzz target of a LUMORA_FUZZ build: first over its corpus (its seeds and
# what earlier runs in this build found), then fuzzing for a bounded time. A crash,
# leak, sanitizer report, time-out or failed check fails the run; its input is kept
# in BUILD_DIR/fuzz-runs/<target>/ and the end of the target's log is shown.
#
#   bash scripts/fuzz.sh BUILD_DIR SECONDS [TARGET...]
#
# Targets run side by side, as many as FUZZ_JOBS (default: the number of cores).
set -euo pipefail

build=${1:?usage: fuzz.sh BUILD_DIR SECONDS [TARGET...]}
seconds=${2:?usage: fuzz.sh BUILD_DIR SECONDS [TARGET...]}
shift 2
list="$build/fuzz/targets.txt"
if [ ! -f "$list" ] || [ ! -f "$build/sanitizer.env" ]; then
  echo "fuzz.sh: $build is not a LUMORA_FUZZ build" >&2
  exit 2
fi
# shellcheck disable=SC1091
. "$build/sanitizer.env"
export QT_QPA_PLATFORM=offscreen
parallel=${FUZZ_JOBS:-$(nproc)}
runs="$build/fuzz-runs"

run_target() {
  local name=$1 bin=$2 seeds=$3 dict=$4
  local dir="$runs/$name"
  mkdir -p "$dir/corpus"
  rm -f "$dir/result" "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir"/slow-unit-*
  local args=(-max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$dir/")
  if [ -n "$dict" ]; then
    args+=(-dict="$dict")
  fi
  # libFuzzer keeps its own time, but a report at the end (a leak check over a large
  # heap after running out of memory) can take long: the run ends here at the latest.
  local status=0
  timeout --kill-after=10 "$((seconds * 2 + 120))" \
    "$bin" "${args[@]}" "$dir/corpus" "$seeds" > "$dir/log" 2>&1 || status=$?
  local executed
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  echo "$status ${executed:-0}" > "$dir/result"
}

selected=()
while IFS=$'\t' read -r name bin seeds dict; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
    continue
  fi
  selected+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || true
  done
  run_target "$name" "$bin" "$seeds" "$dict" &
done < "$list"
wait

passed=0
failed=0
for name in "${selected[@]}"; do
  read -r status executed < "$runs/$name/result"
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
    echo "fuzz $name: $executed runs in ${seconds} s, no finding"
  else
    failed=$((failed + 1))
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      echo "fuzz $name: FAILED, did not end in time; log: $runs/$name/log"
    else
      echo "fuzz $name: FAILED (exit $status) after $executed runs; log: $runs/$name/log"
    fi
    ls "$runs/$name" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' | sed "s|^|  input: $runs/$name/|" || true
    tail -n 60 "$runs/$name/log" | sed 's/^/  | /'
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
