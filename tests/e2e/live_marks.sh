# Marks fed through a pipe into a recording from the virtual meter: the survey beside the
# record file holds them, an unknown line is answered and the recording goes on, and the report
# over the survey leaves the excluded stretch out. Then a calibrator check read from the meter.
source "$(dirname "$0")/lib.sh"
printf '60.0\n60.0\n60.0\n95.0\n95.0\n95.0\n60.0\n' > levels
mkdir rec && cd rec
{
  sleep 1.5; echo "mark traffic the 42 bus"
  sleep 1; echo "begin-exclude weather wind on the microphone"; echo "hello there"; echo "mark wind"
  sleep 2; echo "end"
} | timeout 60 "$VM" --levels ../levels -- "$PELZO" live --record --marks --seconds 7 > ../out 2> ../err
files=(*.pzo)
expect_eq "${#files[@]}" 1 "record files"
survey="${files[0]%.pzo}.pzs"
[ -f "$survey" ] || fail "no survey beside the record file: $(ls)"
expect_eq "$(wc -l < ../out)" 7 "samples printed: the recording went on"
grep -q "unknown line 'hello there'" ../err || fail "unknown line not answered: $(cat ../err)"
grep -q "unknown category 'wind'" ../err || fail "unknown category not answered: $(cat ../err)"
"$PELZO" survey show "$survey" > ../show
expect_eq "$(grep -c '^marker' ../show)" 2 "markers"
grep -q $'^marker\t1\t.*\t\t交通\tthe 42 bus\t$' ../show || fail "point marker: $(cat ../show)"
grep -q $'^marker\t2\t.*\t天气\twind on the microphone\texclude$' ../show || fail "stretch: $(cat ../show)"
# The recording grew after the last mark; the report takes it and leaves the stretch out.
"$PELZO" report "$survey" --json > ../json
python3 - ../json <<'PY'
import json, sys
j = json.load(open(sys.argv[1]))
m = j["markers"]
assert [x["category"] for x in m] == ["traffic", "weather"], m
assert m[1]["exclude"] and m[1]["end"] > m[1]["start"], m
ex = j["excluded_seconds"]
assert 1 <= ex <= 3, ex
assert j["samples"] + ex == 7, (j["samples"], ex)
assert j["coverage"]["measured_seconds"] == j["samples"], j["coverage"]
PY
# A calibrator check read from the meter: the mean of ten readings.
printf '93.8\n94.2\n' > ../tone
timeout 60 "$VM" --levels ../tone -- "$PELZO" survey calibrate "$survey" --before > ../cal 2> ../calerr \
  || fail "calibrate: $(cat ../calerr)"
expect_eq "$(cat ../cal)" "$(printf 'before\t94.16')" "the mean of 10 seconds"
grep -q $'^check\tbefore\t.*\t94.0\t94.16\tlive$' <("$PELZO" survey show "$survey") || fail "check not kept"
echo ok
