# `pelzo live --record --format jsonl --interval 1m` through both changes of summer time in
# Europe/Berlin and America/New_York, the fake clock started 20 s before the change with its
# offset: the samples' times are instants that run on a second at a time, their offset switches
# at the change; the intervals go on without one merged or lost, each at most 60 s, the ids
# unique; an event across the change lasts as long as its samples; and `pelzo report` of the
# recording, read in the same zone, finds the same intervals and the same event.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
# 12 quiet samples, 8 loud ones across the change, then quiet again.
{ for _ in $(seq 12); do echo 50.0; done; for _ in $(seq 8); do echo 90.0; done; echo 55.0; } > levels
# name | zone | the fake start, 20 s before the change
RUNS="berlin-autumn|Europe/Berlin|2026-10-25T02:59:40+02:00
berlin-spring|Europe/Berlin|2026-03-29T01:59:40+01:00
newyork-autumn|America/New_York|2026-11-01T01:59:40-04:00
newyork-spring|America/New_York|2026-03-08T01:59:40-05:00"
pids=()
while IFS='|' read -r name zone start; do
  mkdir "$name"
  (cd "$name" && TZ=$zone PELZO_FAKE_NOW=$start timeout 90 "$VM" --levels ../levels -- "$PELZO" live --record --seconds 26 \
    --format jsonl --interval 1m --threshold 85 --name "$name" > live.jsonl 2> live.err) & pids+=($!)
done <<< "$RUNS"
for p in "${pids[@]}"; do wait "$p" || fail "a live run failed: $(cat */live.err)"; done
while IFS='|' read -r name zone start; do
  files=("$name"/*.pzo)
  expect_eq "${#files[@]}" 1 "$name: record files"
  TZ=$zone "$PELZO" report "${files[0]}" --json --interval 1m --threshold 85 > "$name/report.json" 2> "$name/report.err" \
    || fail "$name: report: $(cat "$name/report.err")"
  python3 - "$name" "$start" "$HERE/../support" <<'PY' || exit 1
import sys
from datetime import timedelta
name, start, support = sys.argv[1:]
sys.path.insert(0, support)
from timecheck import check, strict, strict_lines, instant, unique

objs = strict_lines(name + "/live.jsonl")
rep = strict(open(name + "/report.json", "rb").read(), name + " report")
change = instant(start) + timedelta(seconds=20)

levels = [o for o in objs if o["type"] == "level"]
check(len(levels) >= 24, "%s: %d samples of 26" % (name, len(levels)))
times = [instant(o["time"]) for o in levels]
check(all((b - a).total_seconds() == 1 for a, b in zip(times, times[1:])), "%s: samples a second apart: %s" % (name, [o["time"] for o in levels]))
check(times[0] < change <= times[-1], "%s: the run does not pass the change: %s to %s" % (name, times[0], times[-1]))
for t, o in zip(times, levels):
    # The offset of a second is the zone's at that instant: the old one before the change.
    check((t < change) == (o["time"].endswith(start[19:])), "%s: sample %s has the wrong offset" % (name, o["time"]))

ints = [o for o in objs if o["type"] == "interval"]
ids = [o["id"] for o in ints]
unique(ids, name + " intervals")
check(all(o["id"] == o["start"] for o in ints), name + ": id and start")
check(all(0 < o["seconds"] <= 60 for o in ints), "%s: an interval over 60 s: %s" % (name, ints))
# Every sample in exactly the interval of its minute, every interval holding its samples.
for o in ints:
    s = instant(o["start"])
    inside = sum(s <= t < s + timedelta(seconds=60) for t in times)
    check(inside == o["seconds"], "%s: interval %s holds %d samples, says %d" % (name, o["id"], inside, o["seconds"]))
check(sum(o["seconds"] for o in ints) == len(levels), "%s: samples lost or counted twice: %s" % (name, ints))
check(ints[0]["id"].endswith(start[19:]) and not ints[-1]["id"].endswith(start[19:]),
      "%s: the offsets do not switch: %s" % (name, ids))
check(ints[0]["id"][14:16] == "59" and ints[-1]["id"][14:16] in ("00", "01"), "%s: intervals %s" % (name, ids))

evs = [o for o in objs if o["type"] == "event"]
check(len(evs) == 1, "%s: events %s" % (name, evs))
e = evs[0]
check(e["seconds"] == 8 and (instant(e["end"]) - instant(e["start"])).total_seconds() == 8,
      "%s: the event across the change: %s" % (name, e))
check(instant(e["start"]) < change < instant(e["end"]), "%s: the event is not across the change: %s" % (name, e))

# The recording read back in the same zone: the same intervals, the same event, nothing missed.
check([(r["start"], r["seconds"]) for r in rep["intervals"]] == [(o["start"], o["seconds"]) for o in ints],
      "%s: the report's intervals %s, the stream's %s" % (name, [(r["start"], r["seconds"]) for r in rep["intervals"]],
                                                          [(o["start"], o["seconds"]) for o in ints]))
for r, o in zip(rep["intervals"], ints):
    check(abs(r["Leq"] - o["leq"]) < 0.051, "%s: interval %s Leq %s / %s" % (name, o["id"], r["Leq"], o["leq"]))
check([(r["start"], r["end"], r["seconds"]) for r in rep["events"]] == [(e["id"], e["end"], e["seconds"])],
      "%s: the report's events %s" % (name, rep["events"]))
check(rep["gaps"] == [] and rep["coverage"]["percent"] == 100, "%s: gaps %s, coverage %s" % (name, rep["gaps"], rep["coverage"]))
print("%s: %s" % (name, " ".join("%s=%ds" % (o["id"], o["seconds"]) for o in ints)))
PY
done <<< "$RUNS"
echo ok
