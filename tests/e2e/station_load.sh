# Many stations, each with its own virtual meter, publish to one broker at once: every interval
# of every station reaches the subscriber, and every reading is in the station's files. The
# interval under way at the stop is kept for the next start, which hands it over whole.
# STATIONS (default 20) and SECONDS (default 20) size the run; the benchmarks run it for 120 s.
source "$(dirname "$0")/lib.sh"
command -v mosquitto > /dev/null || { echo "no mosquitto: skipped"; exit 77; }
stations=${STATIONS:-20}
seconds=${SECONDS_EACH:-20}
port=$(broker_ports 1)
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nuser root\n' "$port" > mq.conf
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT
mosquitto -c mq.conf > mq.log 2>&1 & pids+=($!)
for _ in $(seq 50); do mosquitto_pub -p "$port" -t ping -m x 2>/dev/null && break; sleep 0.1; done
mosquitto_sub -p "$port" -q 1 -t 'load/+/interval' -t 'load/+/event' -F '%t %p' > received 2> sub.err & sub=$!; pids+=($sub)
sleep 0.5
# A minute boundary 10 s into the run, so each station finishes an interval on the way.
start=$(date '+%Y-%m-%dT%H:%M:50')
awk 'BEGIN { for (i = 0; i < 200; i++) print (i % 7 == 3 ? "91.0" : "55." i % 10) }' > levels
vms=()
for i in $(seq "$stations"); do
  PELZO_FAKE_NOW=$start "$VM" --levels levels --trace trace.$i -- "$PELZO" station --dir st$i \
    --mqtt "mqtt://127.0.0.1:$port/load/s$i" --interval 1m --threshold 90 > /dev/null 2> err.$i & vms+=($!); pids+=($!)
done
sleep "$seconds"
for vm in "${vms[@]}"; do kill -TERM "$vm"; done
for i in "${!vms[@]}"; do wait "${vms[$i]}" || fail "station $((i + 1)) did not stop cleanly: $(cat err.$((i + 1)))"; done
sleep 1
kill "$sub"
python3 - "$stations" "$PELZO_BIN/pelzo" <<'PY'
import glob, json, os, subprocess, sys
stations, pelzo = int(sys.argv[1]), sys.argv[2]
def check(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)
got = {}
for line in open("received"):
    topic, payload = line.rstrip("\n").split(" ", 1)
    o = json.loads(payload)
    got.setdefault((topic, o["id"]), o)
for i in range(1, stations + 1):
    d = "st%d" % i
    files = sorted(glob.glob(d + "/*.pzo"))
    reads = sum(1 for l in open("trace.%d" % i) if l.split()[1] == "4")
    check(sum(os.path.getsize(f) // 4 for f in files) == reads, d + ": every reading in the files")
    rep = json.loads(subprocess.check_output([pelzo, "report", *files, "--json", "--interval", "1m", "--threshold", "90"]))
    ints = sorted(k[1] for k in got if k[0] == "load/s%d/interval" % i)
    finished = [r["start"] for r in rep["intervals"]][:-1]
    check(ints == finished, "%s: intervals %s, files %s" % (d, ints, finished))
    evs = sorted(k[1] for k in got if k[0] == "load/s%d/event" % i)
    check(evs == [e["start"] for e in rep["events"]], "%s: %d events, files %d" % (d, len(evs), len(rep["events"])))
print("%d stations: %d messages, nothing lost" % (stations, len(got)))
PY
echo ok
