# What is piped into `pelzo live --record --marks` never costs the recording a second: a flood
# of mark lines and an endless line without a newline are read beside the recording, the long
# line refused and skipped without being kept, and every second of --seconds has its sample.
# A non-blocking standard input that has nothing yet is not taken for its end.
source "$(dirname "$0")/lib.sh"
printf '60.0\n' > levels

# The largest resident size of the command and what it starts, in KiB.
with_rss() {
  # The script comes as an argument: standard input is the command's.
  python3 -c '
import resource, subprocess, sys
rc = subprocess.call(sys.argv[2:])
open(sys.argv[1], "w").write(str(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss))
sys.exit(rc)' "$@"
}

# The seconds between the first and the last sample printed (HH:MM:SS in the first column).
span() {
  python3 - "$1" <<'PY'
import sys
t = [sum(int(x) * m for x, m in zip(l.split("\t")[0].split(":"), (3600, 60, 1))) for l in open(sys.argv[1])]
print(t[-1] - t[0])
PY
}

# name|what goes in (python writing to standard output)|markers kept|long lines refused
while IFS='|' read -r name feed markers refused; do
  mkdir "$name"
  got=0
  python3 -c "import sys, time; w = sys.stdout.buffer; $feed" \
    | (cd "$name" && with_rss rss timeout 60 "$VM" --levels ../levels -- "$PELZO" live --record --marks --seconds 6 \
         > out 2> err) || got=$?
  expect_eq "$got" 0 "$name: exit status ($(grep -v 'marker .* set' "$name/err"))"
  expect_eq "$(wc -l < "$name/out")" 6 "$name: samples printed"
  grep -q 'samples recorded' "$name/err" && fail "$name: a shortfall: $(grep -v 'marker .* set' "$name/err")"
  files=("$name"/*.pzo)
  expect_eq "$(stat -c %s "${files[0]}")" 24 "$name: record file size"
  s=$(span "$name/out")
  [ "$s" -ge 4 ] && [ "$s" -le 6 ] || fail "$name: 6 samples over $s seconds: $(cut -f1 "$name/out" | tr '\n' ' ')"
  expect_eq "$(grep -c 'longer than 4096 bytes is refused' "$name/err" || true)" "$refused" "$name: refusals"
  survey="${files[0]%.pzo}.pzs"
  "$PELZO" survey show "$survey" > "$name/show"
  expect_eq "$(grep -c '^marker' "$name/show")" "$markers" "$name: markers"
  expect_eq "$(cut -f2 < <(grep '^marker' "$name/show") | sort -u | wc -l)" "$markers" "$name: distinct ids"
  expect_eq "$(grep -c 'marker .* set' "$name/err")" "$markers" "$name: markers told"
  # The survey holds the record file as it ended: the report takes it as it is.
  expect_eq "$(python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["recordings"][0]; print(r["size"], r["sha256"])' "$survey")" \
    "24 $(sha256sum < "${files[0]}" | cut -d' ' -f1)" "$name: size and hash in the survey"
  "$PELZO" report "$survey" --json > /dev/null 2> "$name/report" || fail "$name: report: $(cat "$name/report")"
done <<'EOF'
quiet|w.write(b"mark traffic one\n")|1|0
flood|[w.write(b"mark traffic bus %d\n" % i) for i in range(3000)]|3000|0
long-line|w.write(b"mark traffic before\n" + b"x" * (20 << 20)); w.flush(); time.sleep(1); w.write(b"y" * 4096 + b"\nmark rail after\n" + b"z" * 4097)|2|2
flood-and-line|[w.write(b"mark voices v%d\n" % i) for i in range(2000)]; w.write(b"x" * (12 << 20) + b"\n"); [w.write(b"mark rail r%d\n" % i) for i in range(1000)]|3000|1
EOF

# A line that goes on and on is never kept whole: the long line costs no more than the quiet run.
if ! ldd "$PELZO" | grep -q 'libasan'; then
  quiet=$(cat quiet/rss) long=$(cat long-line/rss)
  [ "$long" -lt $((quiet + 16384)) ] || fail "a 20 MB line took $long KiB against $quiet KiB"
fi

# A non-blocking standard input with nothing in it yet: the marks that come later are read.
mkdir nonblocking && cd nonblocking
python3 - "$VM" "$PELZO" <<'PY' > out 2> err || fail "non-blocking: $(cat err)"
import fcntl, os, subprocess, sys, time
r, w = os.pipe()
fcntl.fcntl(r, fcntl.F_SETFL, fcntl.fcntl(r, fcntl.F_GETFL) | os.O_NONBLOCK)
p = subprocess.Popen(["timeout", "60", sys.argv[1], "--levels", "../levels", "--", sys.argv[2], "live", "--record",
                      "--marks", "--seconds", "6"], stdin=r)
os.close(r)
for line, pause in ((b"", 1.5), (b"mark traffic late\n", 1.0), (b"begin weather wind\n", 1.5), (b"end\n", 0)):
    time.sleep(pause)
    os.write(w, line)
os.close(w)
sys.exit(p.wait())
PY
files=(*.pzo)
"$PELZO" survey show "${files[0]%.pzo}.pzs" > show
expect_eq "$(grep -c '^marker' show)" 2 "non-blocking: markers"
grep -q $'^marker\t2\t.*\t.\+\t天气\twind\t$' show || fail "non-blocking: the stretch not ended: $(cat show)"
echo ok
