#!/bin/bash
# Goals: a publishing station costs at most 10 ms of CPU per second; a queue of 10,080 one-minute
# intervals (7 days) reaches the broker within 10 s of its return; 20 stations against one
# broker for 120 s lose nothing.
set -euo pipefail
bin=$1
load=$2
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
cd "$work"
export LC_ALL=C.UTF-8
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nuser root\n' "$port" > mq.conf
broker_up() {
  mosquitto -c mq.conf > mq.log 2>&1 & broker=$!; pids+=($broker)
  for _ in $(seq 50); do mosquitto_pub -p "$port" -t ping -m x 2>/dev/null && return; sleep 0.1; done
  echo "broker did not start"; exit 1
}
cpu_ms() { awk '{ print ($14 + $15) * 1000 / '"$(getconf CLK_TCK)"' }' "/proc/$1/stat"; }

# 1. CPU per second of a station publishing levels, intervals and events.
broker_up
"$bin/virtual-meter" -- "$bin/pelzo" station --dir cpu --mqtt "mqtt://127.0.0.1:$port/bench/cpu" --interval 1m \
  --threshold 56 > /dev/null 2>&1 & vm=$!; pids+=($vm)
sleep 5
station=$(pgrep -P "$vm" pelzo)
c0=$(cpu_ms "$station"); t0=$(date +%s.%N)
sleep 60
c1=$(cpu_ms "$station"); t1=$(date +%s.%N)
kill -TERM "$vm"; wait "$vm" || true
python3 -c "
per = ($c1 - $c0) / ($t1 - $t0)
print('station CPU while publishing: %.2f ms per second (goal <= 10)' % per)"

# 2. The queue of a week of intervals, drained when the broker is there.
kill "$broker"; wait "$broker" 2>/dev/null || true
"$bin/virtual-meter" -- "$bin/pelzo" station --dir drain --mqtt "mqtt://127.0.0.1:$port/bench/drain" > /dev/null 2>&1 & vm=$!
sleep 2; kill -TERM "$vm"; wait "$vm" || true
python3 - drain/queue.sqlite <<'PY'
import json, sqlite3, sys, datetime
db = sqlite3.connect(sys.argv[1])
t = datetime.datetime(2026, 12, 1)
rows = []
for i in range(10080):
    s = (t + datetime.timedelta(minutes=i)).isoformat() + "+00:00"
    rows.append((1, b"bench/drain/interval", json.dumps({"type": "interval", "id": s, "start": s, "minutes": 1,
        "seconds": 60, "leq": 55.0, "lmax": 60.0, "lmin": 50.0, "weighting": "A"}, separators=(",", ":")).encode()))
db.executemany("INSERT INTO message (kind, topic, payload) VALUES (?, ?, ?)", rows)
db.commit()
PY
broker_up
mosquitto_sub -p "$port" -q 1 -t 'bench/drain/interval' -C 10080 > drained & sub=$!; pids+=($sub)
sleep 0.5
t0=$(date +%s.%N)
"$bin/virtual-meter" -- "$bin/pelzo" station --dir drain --mqtt "mqtt://127.0.0.1:$port/bench/drain" > /dev/null 2>&1 & vm=$!; pids+=($vm)
wait "$sub" || true
t1=$(date +%s.%N)
until [ "$(python3 -c 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute("select count(*) from message").fetchone()[0])' drain/queue.sqlite)" = 0 ]; do
  sleep 0.05
done
t2=$(date +%s.%N)
kill -TERM "$vm"; wait "$vm" || true
python3 -c "print('queue of 10,080 intervals: received in %.2f s, acknowledged and off the queue in %.2f s (goal <= 10 s)' % ($t1 - $t0, $t2 - $t0))"
[ "$(wc -l < drained)" = 10080 ] || { echo "drain: $(wc -l < drained) of 10080 received"; exit 1; }
kill "$broker"; wait "$broker" 2>/dev/null || true

# 3. Twenty stations for two minutes.
PELZO_BIN=$bin STATIONS=20 SECONDS_EACH=120 bash "$load"
