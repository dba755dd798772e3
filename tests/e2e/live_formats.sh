# `pelzo live --format jsonl|influx` against the virtual meter: each line parsed by its own
# parser, and the interval and event records equal to what `pelzo report` computes from the
# record file of the same run.
source "$(dirname "$0")/lib.sh"
printf '50.0\n60.0\n90.0\n91.0\n92.0\n50.0\n88.0\n55.5\n' > levels
# Both runs start at the same moment, 5 s before a minute: each finishes one interval on the way.
export PELZO_FAKE_NOW=2026-03-04T10:00:55
for f in jsonl influx; do
  timeout 60 "$VM" --levels levels -- "$PELZO" live --record --seconds 8 --format $f --interval 1m \
    --threshold 85 --min-seconds 2 --name site-1 > out.$f 2> err.$f || fail "live --format $f: $(cat err.$f)"
done
unset PELZO_FAKE_NOW
# The default stays the tab-separated line.
timeout 60 "$VM" --levels levels -- "$PELZO" live --seconds 2 > out.tsv 2>/dev/null
expect_eq "$(cut -f2- out.tsv | head -1)" "$(printf '50.0\tA\tFAST\t0')" "tsv line"
"$PELZO" live --format xml 2> err.bad && fail "an unknown format is taken"
grep -q -- '--format' err.bad || fail "the refusal names the option: $(cat err.bad)"
files=(*.pzo)
"$PELZO" report "${files[0]}" --json --interval 1m --threshold 85 --min-seconds 2 > report.json
python3 - out.jsonl out.influx report.json <<'PY'
import json, re, sys
from datetime import datetime
jsonl, influx, report = sys.argv[1:]
rep = json.load(open(report))

def check(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)

objs = [json.loads(l) for l in open(jsonl)]
levels = [o for o in objs if o["type"] == "level"]
check([o["level"] for o in levels] == [50.0, 60.0, 90.0, 91.0, 92.0, 50.0, 88.0, 55.5], "jsonl levels")
for o in levels:
    t = datetime.fromisoformat(o["time"])
    check(t.utcoffset() is not None, "time with offset: " + o["time"])
    check((o["station"], o["weighting"], o["speed"], o["range"]) == ("site-1", "A", "FAST", 0), "fields of " + str(o))

def same(got, want, what):
    check(abs(got - want) < 0.051, "%s: %s against the report's %s" % (what, got, want))

ints = [o for o in objs if o["type"] == "interval"]
check(len(ints) == len(rep["intervals"]), "interval count %d, report %d" % (len(ints), len(rep["intervals"])))
for o, r in zip(ints, rep["intervals"]):
    check(o["id"] == o["start"] and o["start"] == r["start"], "interval start " + o["start"])
    check(o["seconds"] == r["seconds"], "interval seconds")
    for k, rk in (("leq", "Leq"), ("lmax", "Lmax"), ("lmin", "Lmin")):
        same(o[k], r[rk], "interval " + k)
evs = [o for o in objs if o["type"] == "event"]
check(len(evs) == len(rep["events"]) == 1, "one event (92 dB for 3 s), got %d" % len(evs))
for o, r in zip(evs, rep["events"]):
    check(o["id"] == r["start"] and o["end"] == r["end"] and o["seconds"] == r["seconds"], "event times")
    for k, rk in (("leq", "Leq"), ("lmax", "Lmax"), ("sel", "SEL")):
        same(o[k], r[rk], "event " + k)

# Line protocol: measurement,tags fields timestamp; every sample line on the one second of its
# jsonl twin (the two runs are a few seconds apart, so only the shape and the values count).
line = re.compile(r'^([a-z_]+),((?:[a-z]+=[^, ]+,?)+) ((?:[a-z]+=[-0-9.]+i?,?)+) ([0-9]{19})$')
rows = []
for l in open(influx):
    m = line.match(l.rstrip("\n"))
    check(m, "not line protocol: " + l)
    tags = dict(kv.split("=") for kv in m.group(2).split(","))
    fields = {k: float(v.rstrip("i")) for k, v in (kv.split("=") for kv in m.group(3).split(","))}
    rows.append((m.group(1), tags, fields, int(m.group(4))))
samples = [r for r in rows if r[0] == "sound_level"]
check([r[2]["level"] for r in samples] == [o["level"] for o in levels], "influx levels")
check(all(r[1] == {"station": "site-1", "weighting": "A", "speed": "FAST"} for r in samples), "influx tags")
check(all(b[3] - a[3] >= 10**9 * 0.5 for a, b in zip(samples, samples[1:])), "nanosecond stamps a second apart")
start = datetime.fromisoformat("2026-03-04T10:00:55").astimezone().timestamp()
check(0 < samples[0][3] / 1e9 - start < 30, "stamps from the clock")
check(len(ints) == 2, "an interval finished on the way and one at the end: %d" % len(ints))
check(sum(r[0] == "sound_interval" for r in rows) == len(ints), "influx intervals")
check(sum(r[0] == "sound_event" for r in rows) == 1, "influx event")
PY
echo ok
