# A station against a real broker through a stopped and restarted broker, a SIGKILL and a
# restart, the meter unplugged and plugged again, and a clean stop and a start a minute later:
# every interval from the first start to the last stop reaches the subscriber, in order, with
# its id and the values of the samples in the daily files; the interval under way at the clean
# stop arrives once, whole, after the next start; the files hold every sample read; the health
# log names each outage; the queue is empty at the end; files are the user's alone.
source "$(dirname "$0")/lib.sh"
command -v mosquitto > /dev/null || { echo "no mosquitto: skipped"; exit 77; }
port=$(broker_ports 1)
mkdir broker
cat > broker/mq.conf <<CONF
listener $port 127.0.0.1
allow_anonymous true
persistence true
persistence_location $WORK/broker/
user root
CONF
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT
broker_up() {
  mosquitto -c broker/mq.conf > broker/log.$1 2>&1 & broker=$!; pids+=($broker)
  for _ in $(seq 50); do mosquitto_pub -p "$port" -t ping -m x 2>/dev/null && return; sleep 0.1; done
  fail "broker did not start"
}
# The first run starts 10 s before a minute: the broker is away when the first interval ends,
# and the run is killed in the second one.
printf '55.0\n' > levels
mkfifo ctl
start_station() {  # $1: run number; prints nothing, sets vm
  PELZO_FAKE_NOW="$2" "$VM" --levels levels --trace trace.$1 --control ctl -- "$PELZO" station --dir st \
    --mqtt "mqtt://127.0.0.1:$port/st" --interval 1m > out.$1 2> err.$1 & vm=$!; pids+=($vm)
}
exec 3<> ctl  # held open so the meter's control pipe never sees its end
first=$(date '+%Y-%m-%dT%H:%M:50')
later() { python3 -c 'import sys, datetime as d; print((d.datetime.fromisoformat(sys.argv[1]) + d.timedelta(seconds=int(sys.argv[2]))).isoformat())' "$@"; }
# The station starts before the broker is there.
start_station 1 "$first"
sleep 1
broker_up 1
# The judge keeps its session across the broker's restart, so nothing published meanwhile is lost to it.
mosquitto_sub -p "$port" -c -i judge -q 1 -t 'st/#' -F '%t %p' > received 2> sub.err & judge=$!; pids+=($judge)
sleep 5
kill "$broker"; wait "$broker" 2>/dev/null || true
sleep 8   # the interval of :00 ends while the broker is away
broker_up 2
sleep 6
kill -KILL "$(pgrep -P "$vm" pelzo)"; wait "$vm" 2>/dev/null || true
sleep 2
# The clock has run on by the time the pipe takes the next run's fake start.
start_station 2 "$(later "$first" 24)"
sleep 4
echo unplug >&3; sleep 4; echo plug >&3
sleep 6
kill -TERM "$vm"; wait "$vm" || fail "station did not stop cleanly: $(cat err.2)"
sleep 1
# The next start is in a later minute: it hands over the interval the stop left under way.
start_station 3 "$(later "$first" 110)"
sleep 4
kill -TERM "$vm"; wait "$vm" || fail "station did not stop cleanly: $(cat err.3)"
sleep 2
kill "$judge"
cat st/health.log
python3 - st received trace.1 trace.2 trace.3 <<'PY'
import glob, json, os, stat, subprocess, sys
d, received, t1, t2, t3 = sys.argv[1:]
def check(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)
pelzo = os.environ["PELZO_BIN"] + "/pelzo"
# Every reading the meter answered is a sample in a daily file.
reads = sum(1 for t in (t1, t2, t3) for l in open(t) if l.split()[1] == "4")
files = sorted(glob.glob(d + "/*.pzo"))
check(len(files) == 3, "a new file after each start: %s" % files)
samples = sum(os.path.getsize(f) // 4 for f in files)
check(samples == reads, "%d samples in the files, %d readings" % (samples, reads))
for p in files + [d + "/health.log", d + "/queue.sqlite"]:
    check(stat.S_IMODE(os.stat(p).st_mode) == 0o600, "mode of " + p)
check(stat.S_IMODE(os.stat(d).st_mode) == 0o700, "mode of the folder")
rep = json.loads(subprocess.check_output([pelzo, "report", *files, "--json", "--interval", "1m"]))
want = {r["start"]: r for r in rep["intervals"]}
got, order = {}, []
for line in open(received):
    topic, payload = line.rstrip("\n").split(" ", 1)
    if topic == "st/interval":
        o = json.loads(payload)
        if o["id"] not in got:
            order.append(o["id"])
        check(got.get(o["id"], o) == o, "interval %s sent with two values: %s / %s" % (o["id"], got.get(o["id"]), o))
        got[o["id"]] = o
check(order == sorted(order), "intervals in order: %s" % order)
check(len(want) == 3, "three intervals in the files: %s" % sorted(want))
# The last run's interval waits for a next start.
check(order == sorted(want)[:2], "every interval arrives: %s, files %s" % (order, sorted(want)))
for i in order:
    r = want[i]
    check(got[i]["seconds"] == r["seconds"] and abs(got[i]["leq"] - r["Leq"]) < 0.051, "interval %s: %s / %s" % (i, got[i], r))
log = open(d + "/health.log").read()
for words in ("broker unreachable", "broker connection lost", "broker connected", "ended without a stop", "meter unplugged",
              "meter plugged; gap of", " stop"):
    check(words in log, "health log names: " + words)
out = subprocess.run(["sqlite3", d + "/queue.sqlite", "select count(*) from message"], capture_output=True, text=True)
check(out.returncode != 0 or out.stdout.strip() == "0", "queue empty: " + out.stdout)
statuses = [l.split(" ", 1)[1].strip() for l in open(received) if l.startswith("st/status ")]
check(statuses and statuses[-1] == "offline", "offline at the end: %s" % statuses)
# The kill leaves the last will: offline, then online again with the next run.
check(statuses.count("offline") >= 2 and "offline" in statuses[statuses.index("online"):-1], "the last will: %s" % statuses)
PY
echo ok
