#!/bin/bash
# Writes the sample data files of the compensation program: temperature runs from
# 20 to 80 degrees and back as a monitoring program records them.
#
#   tools/sample_data/make_sample_data.sh [OUTPUT_DIR]
#
# three_channel_run.dat  a three-channel sensor (LUMORA3 ...), monitoring header:
#                        16 integer columns, channels in columns 0..2, temperature in 10
# one_channel_run.dat    a one-channel sensor (LUMORA1), plain layout: the value,
#                        then the temperature
set -euo pipefail
out="${1:-$(cd "$(dirname "$0")" && pwd)}"
mkdir -p "$out"

awk -v out="$out" 'BEGIN {
    ORS = "\r\n"
    three = out "/three_channel_run.dat"
    one = out "/one_channel_run.dat"
    print "QoMonitoringScope V3.1 - Data Monitoring Results" > three
    print "Sensor: LUMORA3 V1.3 SAMPLE" > three
    print "Interval: 60 s" > three
    print "DATE       TIME      CH0   CH1   CH2   REF0  REF1  REF2  OUT   IN    RES   RES   TEMP  RES   RES   RES   RES   RES   STATE" > three
    print "Temperature run of a LUMORA1 sensor" > one
    print "DATE       TIME      VALUE TEMP  STATE" > one
    n = 0
    # Up from 20 to 80 degrees in steps of 1, then down again: 121 rows.
    for (i = 0; i <= 120; i++) {
        t = (i <= 60) ? 20 + i : 140 - i
        d = t - 25
        noise0 = int(3 * sin(i * 1.7))
        noise1 = int(3 * sin(i * 2.3 + 1))
        noise2 = int(3 * sin(i * 3.1 + 2))
        c0 = int(2000 - 4.0 * d + 0.020 * d * d + noise0)
        c1 = int(1800 - 2.5 * d - 0.015 * d * d + noise1)
        c2 = int(2200 + 1.5 * d + 0.010 * d * d - 0.0002 * d * d * d + noise2)
        h = 8 + int(i / 60); m = i % 60
        stamp = sprintf("04.03.2025 %02d:%02d:00", h, m)
        printf "%s %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d OK\r\n", \
            stamp, c0, c1, c2, 2048, 2048, 2048, 0, 0, 0, 0, t, 0, 0, 0, 0, 0 > three
        v = int(1500 + 3.0 * d - 0.012 * d * d + noise0)
        printf "%s %5d %5d OK\r\n", stamp, v, t > one
    }
}'
echo "$out/three_channel_run.dat"
echo "$out/one_channel_run.dat"
