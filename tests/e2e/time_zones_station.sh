# Stations in Europe/Berlin and America/New_York through the end of summer time, against a real
# broker, each stopped cleanly and started again twice: once in the minute after the change and
# once two minutes later, when its files of that morning are all in the repeated hour. The
# subscriber gets every interval from the first start to the last stop once, each id one instant
# with its offset, each interval at most 60 s and holding the samples of the daily files that
# fall in it; the event across the change lasts as long as its samples.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
command -v mosquitto > /dev/null || { echo "no mosquitto: skipped"; exit 77; }
port=$(broker_ports 1)
cat > mq.conf <<CONF
listener $port 127.0.0.1
allow_anonymous true
CONF
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT
mosquitto -c mq.conf > broker.log 2>&1 & pids+=($!)
for _ in $(seq 50); do mosquitto_pub -p "$port" -t ping -m x 2>/dev/null && break; sleep 0.1; done
mosquitto_sub -p "$port" -i judge -q 1 -t 'be/#' -t 'ny/#' -F '%t %p' > received 2> sub.err & pids+=($!)
sleep 0.5
# The first run: 6 loud samples across the change; the later runs quiet.
{ for _ in $(seq 6); do echo 50.0; done; for _ in $(seq 6); do echo 90.0; done; echo 50.0; } > levels.1
echo 52.0 > levels.2
echo 54.0 > levels.3
later() { python3 -c 'import sys, datetime as d; print((d.datetime.fromisoformat(sys.argv[1]) + d.timedelta(seconds=int(sys.argv[2]))).isoformat())' "$@"; }
# prefix | zone | the change, as the instant its old offset gives
ZONES="be|Europe/Berlin|2026-10-25T03:00:00+02:00
ny|America/New_York|2026-11-01T02:00:00-04:00"
run() {  # $1: run number, $2: seconds after the change it starts at, $3: seconds it runs
  local vms=()
  while IFS='|' read -r prefix zone change; do
    TZ=$zone PELZO_FAKE_NOW=$(later "$change" "$2") "$VM" --levels levels.$1 -- "$PELZO" station --dir "$prefix" \
      --mqtt "mqtt://127.0.0.1:$port/$prefix" --interval 1m --threshold 85 > "$prefix.out.$1" 2> "$prefix.err.$1" & vms+=($!)
    pids+=(${vms[-1]})
  done <<< "$ZONES"
  sleep "$3"
  for vm in "${vms[@]}"; do kill -TERM "$vm"; done
  for vm in "${vms[@]}"; do wait "$vm" || fail "a station did not stop cleanly: $(cat ./*.err.$1)"; done
}
run 1 -10 16   # through the change; stopped in its first minute
run 2 90 8     # the next minute: the interval the stop left under way is handed over
run 3 200 6    # two minutes on: the same for the interval of the second run
sleep 1
kill "${pids[1]}"
while IFS='|' read -r prefix zone change; do
  cat "$prefix/health.log"
  python3 - "$prefix" "$change" "$HERE/../support" <<'PY' || exit 1
import glob, os, sys
from datetime import timedelta
prefix, change, support = sys.argv[1:]
sys.path.insert(0, support)
from timecheck import check, strict, instant, unique

change = instant(change)
old = change.isoformat()[19:]
got, ids = {}, []
levels, events = [], []
for line in open("received", "rb"):
    topic, payload = line.rstrip(b"\n").split(b" ", 1)
    topic = topic.decode()
    if not topic.startswith(prefix + "/"):
        continue
    if topic == prefix + "/interval":
        o = strict(payload, topic)
        check(got.get(o["id"], o) == o, "%s: interval %s sent with two values: %s / %s" % (prefix, o["id"], got.get(o["id"]), o))
        if o["id"] not in got:
            ids.append(o["id"])
        got[o["id"]] = o
    elif topic == prefix + "/level":
        levels.append(strict(payload, topic))
    elif topic == prefix + "/event":
        events.append(strict(payload, topic))

# The samples' offsets switch at the change.
for o in levels:
    check((instant(o["time"]) < change) == o["time"].endswith(old), "%s: sample %s has the wrong offset" % (prefix, o["time"]))
check(any(instant(o["time"]) >= change for o in levels), prefix + ": no sample after the change")

# Intervals: the minute before the change at the summer offset, then the two minutes the stops
# cut, at winter time; each once, none over its length.
winter = instant(levels[-1]["time"]).tzinfo
want = [(change - timedelta(seconds=60)).isoformat(), change.astimezone(winter).isoformat(),
        (change + timedelta(seconds=60)).astimezone(winter).isoformat()]
check(ids == want, "%s: intervals %s, want %s" % (prefix, ids, want))
unique(ids, prefix + " intervals")
for i in ids:
    check(0 < got[i]["seconds"] <= 60, "%s: interval %s holds %s s" % (prefix, i, got[i]["seconds"]))

# The daily files, in the order they were written: the samples of each interval are there.
files = sorted(glob.glob(prefix + "/*.pzo"), key=os.path.getmtime)
check(len(files) == 3, "%s: a file for each start: %s" % (prefix, files))
words = [open(f, "rb").read() for f in files]
walls = [[(int.from_bytes(w[i:i + 4], "little") >> 15) for i in range(0, len(w), 4)] for w in words]
# The first file steps back at the change: its samples before the step, then after it.
first = walls[0]
step = next(k for k in range(1, len(first)) if first[k] < first[k - 1])
check([got[i]["seconds"] for i in ids] == [step, len(first) - step, len(walls[1])],
      "%s: interval seconds %s, the files hold %d, %d and %d" % (prefix, [got[i]["seconds"] for i in ids], step,
                                                               len(first) - step, len(walls[1])))

evs = {e["id"]: e for e in events}
check(len(evs) == 1, "%s: events %s" % (prefix, events))
e = next(iter(evs.values()))
check(e["seconds"] == 6 and (instant(e["end"]) - instant(e["start"])).total_seconds() == 6
      and instant(e["start"]) < change < instant(e["end"]),
      "%s: the event across the change: %s" % (prefix, e))
print("%s: %s" % (prefix, " ".join("%s=%ds" % (i, got[i]["seconds"]) for i in ids)))
PY
done <<< "$ZONES"
echo ok
