# Hostile texts in everything a user names, through the real programs: the station's name of
# `pelzo live` and `pelzo station`, the folder of a recording, a survey's site, operator and
# instrument, and a marker's note. Every JSON written of them (the streams' lines, the survey
# file, the report) is read by python's json module as strictly as it reads, and gives the texts
# back: bytes that are not UTF-8 as U+FFFD.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"
STRICT="$HERE/../support/strict_json.py"

# Quotes, backslashes (none before a space or at the end, which the line protocol cannot carry),
# control characters, DEL, U+2028/U+2029, an emoji and bytes that are not UTF-8.
NAME=$'st "q" \\x \x01\x02\x1b\x1f\ttab \x7f \xe2\x80\xa8\xe2\x80\xa9 \xf0\x9f\x94\x8a \xff\xfe end'
# The same and line breaks, for texts that may hold them.
TEXT=$'say "hi"\n\r back\\slash \\ \x01\x1f\t \x7f \xe2\x80\xa8 \xf0\x9f\x98\x80 bad \xff\xfe utf-8 </script>'
# A folder name that is a real place on disk: valid UTF-8, line break and controls included.
FOLDER=$'rec "q" \\ \x01\x1f\t\n \x7f \xe2\x80\xa8 \xf0\x9f\x94\x8a'

printf '50.0\n60.0\n90.0\n91.0\n' > levels
export PELZO_FAKE_NOW=2026-03-04T10:00:57
mkdir rec
(cd rec && timeout 60 "$VM" --levels ../levels -- "$PELZO" live --record --seconds 4 --format jsonl --interval 1m \
  --threshold 85 --name "$NAME" > ../live.jsonl 2> ../live.err) || fail "live: $(cat live.err)"
unset PELZO_FAKE_NOW
files=(rec/*.pzo)
expect_eq "${#files[@]}" 1 "record files"
mkdir "$FOLDER"
mv "${files[0]}" "$FOLDER/"
recording="$FOLDER/$(basename "${files[0]}")"

# The station: a few ticks, then a clean stop.
: > station.jsonl
"$VM" --levels levels -- "$PELZO" station --dir st --format jsonl --interval 1m --name "$NAME" \
  > station.jsonl 2> station.err & vm=$!
for _ in $(seq 300); do [ "$(wc -l < station.jsonl)" -ge 3 ] && break; sleep 0.1; done
kill -TERM "$vm"
wait "$vm" || fail "station did not stop cleanly: $(cat station.err)"

"$PELZO" survey create s.pzs "$recording" --site "$TEXT" --operator "$TEXT" --instrument "$TEXT" 2> create.err \
  || fail "survey create: $(cat create.err)"
"$PELZO" survey mark s.pzs --from 2026-03-04T10:00:58 --to 2026-03-04T10:01:00 --category traffic --note "$TEXT" \
  > /dev/null 2> mark.err || fail "survey mark: $(cat mark.err)"
"$PELZO" report s.pzs --json > report.json 2> report.err || fail "report: $(cat report.err)"

# Each document read strictly: a failure names the file and why.
python3 "$STRICT" --lines live.jsonl station.jsonl > lines.read || fail "$(tail -1 lines.read)"
python3 "$STRICT" s.pzs report.json > docs.read || fail "$(tail -1 docs.read)"

python3 - "$NAME" "$TEXT" "$FOLDER" <<'PY'
import json, os, sys

# The texts as the program got them: its arguments decoded as UTF-8, other bytes as U+FFFD.
name, text, folder = (os.fsencode(a).decode("utf-8", "replace") for a in sys.argv[1:])


def check(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)


lines = [json.loads(l) for l in open("lines.read")]
kinds = [o["type"] for o in lines]
check(kinds.count("level") >= 5 and "interval" in kinds and "event" in kinds, "records of live and station: %s" % kinds)
check(all(o["station"] == name for o in lines), "the station's name: %r" % {o["station"] for o in lines})
survey, report = (json.loads(l) for l in open("docs.read"))
for key in ("site", "operator", "instrument"):
    check(survey[key] == text, "survey file %s: %r" % (key, survey[key]))
    check(report["survey"][key] == text, "report %s: %r" % (key, report["survey"][key]))
check(survey["markers"][0]["note"] == text, "survey file note")
check(report["markers"][0]["note"] == text, "report note")
check(folder in survey["recordings"][0]["path"], "survey file path: %r" % survey["recordings"][0]["path"])
check(folder in report["recordings"][0]["file"], "report file: %r" % report["recordings"][0]["file"])
check(report["samples"] == 4, "the report's samples: %s" % report["samples"])
PY
echo ok
