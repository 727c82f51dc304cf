#!/bin/sh
# Prints the loopback port that a simulated sensor started with "--tcp 0" announced in
# its output file, waiting up to five seconds for the line. Exits 1 without one.
#
#   port=$(sh scripts/sensor-port.sh build/sim.out)
for _ in $(seq 50); do
    port=$(sed -n 's/^sensor_sim: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$1" 2>/dev/null)
    if [ -n "$port" ]; then
        echo "$port"
        exit 0
    fi
    sleep 0.1
done
exit 1
