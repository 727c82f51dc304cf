#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every check:
#  1. the programs, tests and benchmarks with the system compiler, and the whole test suite;
#  2. the same code and tests built with clang under AddressSanitizer and
#     UndefinedBehaviorSanitizer (a report fails the test), with the fuzz targets, whose
#     seed corpora run as tests there;
#  3. every fuzz target over its corpus, then fuzzing for a bounded time
#     (LUMORA_FUZZ_SECONDS each, default 30; the targets run side by side).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DLUMORA_FUZZ=ON -DLUMORA_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$jobs"
ctest --test-dir build-fuzz --output-on-failure -j"$jobs"

bash scripts/fuzz.sh build-fuzz "${LUMORA_FUZZ_SECONDS:-30}"
