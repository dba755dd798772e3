# The survey of `pelzo live --record --marks` is one file among others: a survey someone keeps
# where the new one would go is never touched (the record name moves on until both names are
# free), markers added or removed by hand while the recording runs stay as they were made, each
# marker with an id of its own, and a survey that cannot be written is told and fails the run.
source "$(dirname "$0")/lib.sh"
printf '60.0\n' > levels
export PELZO_FAKE_NOW=2026-03-04T12:00:00  # the record name: QC4M0000.pzo

kept_survey() {
  cat <<'JSON'
{
  "format": "pelzo-survey",
  "version": 1,
  "site": "Main Street",
  "markers": [{"id": 1, "start": "2026-03-04T11:00:00", "end": null, "category": "traffic", "note": "kept", "exclude": false}]
}
JSON
}

# name|files there before (NAME:what, what: survey, record or a link leading nowhere)|record and survey name
while IFS='|' read -r name before used; do
  mkdir "$name" && cd "$name"
  for f in $before; do
    case "${f#*:}" in
      survey) kept_survey > "${f%%:*}" ;;
      record) printf 'abcd' > "${f%%:*}" ;;
      dangling) ln -s nowhere/there.pzs "${f%%:*}" ;;
    esac
  done
  sums=$(find . -type f -exec sha256sum {} +)
  links=$(find . -type l -printf '%p %l\n' | sort)
  echo "mark rail freight" | timeout 60 "$VM" --levels ../levels -- "$PELZO" live --record --marks --seconds 2 > out 2> err \
    || fail "$name: $(cat err)"
  grep -qx "marks go into the survey $PWD/$used.pzs" err || fail "$name: the survey not told: $(cat err)"
  grep -qx "recording to $PWD/$used.pzo" err || fail "$name: $(cat err)"
  [ -z "$sums" ] || echo "$sums" | sha256sum --check --quiet || fail "$name: a file there before was changed"
  expect_eq "$(find . -type l -printf '%p %l\n' | sort)" "$links" "$name: the links there before"
  "$PELZO" survey show "$used.pzs" > show
  grep -q $'^marker\t1\t.*\t铁路\tfreight\t$' show || fail "$name: the new survey: $(cat show)"
  grep -q $'^recording\t'"$used.pzo" show || fail "$name: the recording: $(cat show)"
  cd ..
done <<'EOF'
free||QC4M0000
survey-taken|QC4M0000.pzs:survey|QC4M0001
both-taken|QC4M0000.pzs:survey QC4M0001.pzo:record QC4M0002.pzs:survey|QC4M0003
dangling-link|QC4M0000.pzs:dangling|QC4M0001
EOF

# A hand beside the recording: the marks typed live go into the survey as it is on disk then.
# name|what the hand does once the live stretch has begun|markers in the end (id category note, by id)|told
while IFS='|' read -r name hand markers told; do
  mkdir "$name" && cd "$name"
  mkfifo in
  timeout 60 "$VM" --levels ../levels -- "$PELZO" live --record --marks --seconds 8 < in > out 2> err &
  runner=$!
  exec 3> in
  sleep 1.5
  echo "mark traffic live one" >&3
  echo "begin weather live stretch" >&3
  for _ in $(seq 100); do
    grep -q 'marker 2 begun' err && break
    sleep 0.05
  done
  eval "$hand" > hand 2> handerr || fail "$name: the hand: $(cat handerr)"
  sleep 1.5
  echo "mark aircraft live two" >&3
  sleep 1
  echo "end" >&3
  exec 3>&-
  wait $runner || fail "$name: live: $(cat err)"
  [ -z "$told" ] || grep -qx "pelzo live: $told" err || fail "$name: '$told' not in $(cat err)"
  "$PELZO" survey show QC4M0000.pzs > show
  expect_eq "$(grep '^marker' show | cut -f2,5,6 | sort -n | tr '\t\n' ' ;')" "$markers" "$name: markers"
  cd ..
done <<'EOF'
hand-mark|"$PELZO" survey mark QC4M0000.pzs --from 2026-03-04T12:00:01 --category rail --note hand|1 交通 live one;2 天气 live stretch;3 铁路 hand;4 飞机 live two;|marker 2 ended
hand-unmark|"$PELZO" survey unmark QC4M0000.pzs 2|1 交通 live one;2 飞机 live two;|marker 2 was removed from the survey meanwhile; there is nothing to end
EOF
# The stretch begun live was ended live, beside the hand's marker.
grep -qE $'^marker\t2\t2026-03-04T12:00:0[0-9]\t2026-03-04T12:00:0[4-9]\t天气' hand-mark/show || fail "the stretch: $(cat hand-mark/show)"
expect_eq "$(cat hand-mark/hand)" 3 "the hand's marker id"

# A survey the disk has no room for: told once, the recording goes on, and the exit status says
# that the marks were not kept.
if [ "$(id -u)" = 0 ] && mkdir full && mount -t tmpfs -o size=64k tmpfs full; then
  trap 'umount "$WORK/full" 2>/dev/null || true; rm -rf "$WORK"' EXIT
  cd full
  got=0
  python3 -c 'import sys; [sys.stdout.write("mark traffic a note long enough to fill the disk, number %d\n" % i) for i in range(1500)]' \
    | timeout 60 "$VM" --levels ../levels -- "$PELZO" live --record --marks --seconds 3 > ../full.out 2> ../full.err || got=$?
  expect_eq "$got" 1 "full disk: exit status ($(cat ../full.err))"
  expect_eq "$(grep -c '^pelzo live: cannot write the survey .*QC4M0000.pzs: No space left on device; the marks are kept and saved again$' ../full.err)" 1 \
    "full disk: told once ($(cat ../full.err))"
  grep -q 'marker 1 set' ../full.err && fail "full disk: a marker told as set"
  expect_eq "$(ls)" QC4M0000.pzo "full disk: the files"
  expect_eq "$(stat -c %s QC4M0000.pzo)" 12 "full disk: the recording went on"
  cd ..
  umount full
fi
echo ok
