#!/bin/bash
# pelzo report on the largest record file the program opens (64 MiB, 16.7 million samples)
# whose clock jumps back thirteen hours at every other sample and whose level crosses the
# threshold at every sample: without bounds a row and an event per sample. The JSON and the
# PDF must come out within 1 GiB of address space and 30 s, and say how many rows they left out.
set -euo pipefail
pelzo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
rec=$work/BE6O0000.pzo
python3 - "$rec" <<'PY'
import struct, sys
def word(level, h, m, s):
    return struct.pack("<I", (round(level * 10) - 300) | ((h * 64 + m) * 64 + s) << 15)
# 23:00:00 at 90 dB, then 10:00:00 at 50 dB: every pair is a new day.
open(sys.argv[1], "wb").write((word(90, 23, 0, 0) + word(50, 10, 0, 0)) * (64 * 1024 * 1024 // 8))
PY
status=0
(ulimit -v $((1024 * 1024)); exec timeout 30 /usr/bin/time -f '%e s, %M KiB' -o "$work/time" \
  "$pelzo" report "$rec" --json --pdf "$work/r.pdf" > "$work/r.json") || status=$?
echo "report: $(cat "$work/time" 2>/dev/null), JSON $(stat -c %s "$work/r.json") bytes, PDF $(stat -c %s "$work/r.pdf" 2>/dev/null) bytes"
[ "$status" -eq 0 ] || { echo "pelzo report failed (status $status) within 1 GiB and 30 s"; exit 1; }
python3 - "$work/r.json" "$work/r.pdf" <<'PY'
import json, sys
j = json.load(open(sys.argv[1]))
samples = 16777216
assert j["samples"] == samples, j["samples"]
assert len(j["hours"]) == 10000 and j["hours_left_out"] == samples - 10000, j["hours_left_out"]
assert len(j["events"]) == 10000 and j["events_left_out"] == samples // 2 - 10000, j["events_left_out"]
assert j["end"] == "+24978-07-28T10:00:01+00:00", j["end"]
assert open(sys.argv[2], "rb").read(5) == b"%PDF-"
PY
