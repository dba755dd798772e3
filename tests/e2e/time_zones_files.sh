# Record files of whole days across both changes of summer time, in Europe/Berlin and
# America/New_York, reported with TZ set: the short day has 23 hourly rows and no gap, the long
# day 25 rows with the repeated hour twice at its two offsets; every second is counted once, no
# interval holds more than its length, every start is one instant and every JSON is strict.
# The files hold the local wall times a live recording writes (python's zoneinfo makes them, a
# reference independent of the program's zones). Each hour of real time has its own level, so a
# row that took in seconds of another hour shows it.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
python3 - "$PELZO" "$HERE/../support" <<'PY'
import subprocess, sys
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo
pelzo = sys.argv[1]
sys.path.insert(0, sys.argv[2])
from timecheck import check, strict, instant, iso, unique, record_name, write_record

# zone, the day of the change, the local hour that is skipped or repeated, hours in the day
DAYS = [
    ("Europe/Berlin", "2026-03-29", 2, 23),
    ("Europe/Berlin", "2026-10-25", 2, 25),
    ("America/New_York", "2026-03-08", 2, 23),
    ("America/New_York", "2026-11-01", 1, 25),
]
LOUD = 90.0  # a run of 20 s over the threshold, 10 s on each side of the change


def day_of(zone, day):
    z = ZoneInfo(zone)
    midnight = datetime.fromisoformat(day).replace(tzinfo=z)
    end = (midnight + timedelta(days=1)).replace(tzinfo=z)
    first = midnight.astimezone(timezone.utc)
    count = int((end.astimezone(timezone.utc) - first).total_seconds())
    seconds = [(first + timedelta(seconds=i)).astimezone(z) for i in range(count)]
    # The change: the first second whose offset differs from midnight's.
    change = next(i for i, t in enumerate(seconds) if t.utcoffset() != seconds[0].utcoffset())
    levels = [40.0 + i // 3600 for i in range(count)]
    for i in range(change - 10, change + 10):
        levels[i] = LOUD
    return seconds, levels, change


def report(path, zone, *args):
    out = subprocess.run([pelzo, "report", path, "--threshold", "85", *args], capture_output=True,
                         env={"TZ": zone, "LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})
    check(out.returncode == 0, "report %s %s under %s: %s" % (path, args, zone, out.stderr.decode(errors="replace")))
    return out.stdout


for zone, day, odd_hour, hours in DAYS:
    what = "%s %s" % (zone, day)
    seconds, levels, change = day_of(zone, day)
    n = len(seconds)
    check(n == hours * 3600, what + ": the day in python's zones")
    path = record_name(seconds[0])
    write_record(path, zip(levels, seconds))
    autumn = hours == 25
    # Hour starts, in real time, at their own offsets.
    hour_starts = [iso(seconds[i]) for i in range(0, n, 3600)]
    for minutes in (15, 60):
        rep = strict(report(path, zone, "--json", "--interval", "%dm" % minutes), "%s --interval %dm" % (what, minutes))
        check(rep["samples"] == rep["seconds"] == n, "%s: %s samples, %s seconds for %d" % (what, rep["samples"], rep["seconds"], n))
        check(rep["start"] == iso(seconds[0]), "%s: start %s" % (what, rep["start"]))
        check((instant(rep["end"]) - instant(rep["start"])).total_seconds() == n, "%s: end %s" % (what, rep["end"]))
        # Hourly rows: one per hour of real time, each whole, with the level of its own hour.
        rows = rep["hours"]
        check([r["start"] for r in rows] == hour_starts,
              "%s: hourly rows %s, want %s" % (what, [r["start"] for r in rows], hour_starts))
        check(len(rows) == hours and rep["hours_left_out"] == 0, "%s: %d hourly rows" % (what, len(rows)))
        unique([r["start"] for r in rows], what + " hours")
        for k, r in enumerate(rows):
            check(r["seconds"] == 3600, "%s: hour %s holds %s s" % (what, r["start"], r["seconds"]))
            check(r["L90"] == 40.0 + k, "%s: hour %s has L90 %s, its level is %s" % (what, r["start"], r["L90"], 40.0 + k))
        local = [r["start"][11:13] for r in rows]
        if autumn:
            # The repeated hour: twice, the summer offset first, 7,200 s in all.
            odd = [r for r in rows if int(r["start"][11:13]) == odd_hour]
            check(len(odd) == 2 and odd[0]["start"][19:] == iso(seconds[0])[19:] and odd[1]["start"][19:] == iso(seconds[-1])[19:],
                  "%s: the repeated hour %s" % (what, [r["start"] for r in odd]))
            check(sum(r["seconds"] for r in odd) == 7200, what + ": the repeated hour's seconds")
        else:
            check(("%02d" % odd_hour) not in local, "%s: a row in the skipped hour: %s" % (what, local))
        # The survey: no gap, all covered, intervals of the clock at their offsets, each whole.
        cov = rep["coverage"]
        check(cov == {"span_seconds": n, "measured_seconds": n, "percent": 100}, "%s: coverage %s" % (what, cov))
        check(rep["gaps"] == [], "%s: gaps %s" % (what, rep["gaps"]))
        ints = rep["intervals"]
        length = minutes * 60
        check(rep["interval_seconds"] == length, what + ": interval_seconds")
        want = [iso(seconds[i]) for i in range(0, n, length)]
        check([r["start"] for r in ints] == want, "%s %dm: interval starts %s" % (what, minutes, [r["start"] for r in ints][:12]))
        unique([r["start"] for r in ints], "%s %dm intervals" % (what, minutes))
        for r in ints:
            check(r["seconds"] <= length, "%s: interval %s holds %s s, longer than %d" % (what, r["start"], r["seconds"], length))
            check(r["seconds"] == length and r["complete"], "%s: interval %s is not whole: %s" % (what, r["start"], r))
        check(sum(r["seconds"] for r in ints) == n, what + ": the intervals' seconds")
        # The loud run across the change: one event of 20 s, its ends at their own offsets.
        ev = rep["events"]
        check(len(ev) == 1, "%s: events %s" % (what, ev))
        check(ev[0]["start"] == iso(seconds[change - 10]) and ev[0]["end"] == iso(seconds[change + 10]) and ev[0]["seconds"] == 20,
              "%s: the event across the change %s" % (what, ev[0]))
        check(ev[0]["Lmax"] == LOUD, what + ": the event's Lmax")
    # The text shows an offset only where the local time repeats.
    text = report(path, zone).decode()
    shown = [s.replace("T", " ") for s in hour_starts]
    for s in shown:
        repeats = sum(x[:19] == s[:19] for x in shown) == 2
        check((s if repeats else s[:19]) in text, "%s: the text report shows no row %s" % (what, s if repeats else s[:19]))
        if not repeats:
            check(s not in text, "%s: the text report shows an offset on %s, which does not repeat" % (what, s[:19]))
    print("%s: %d hourly rows, %d s" % (what, hours, n))
PY
echo ok
