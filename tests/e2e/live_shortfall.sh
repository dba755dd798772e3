# pelzo live --record: a run that took fewer samples than --seconds asked for says how many and
# why and ends with status 1; a record file without a sample is not left behind. A run without
# --seconds ended by a signal took what it was asked for. --seconds counts the seconds of the
# clock: a program held up for a while has missed samples to tell, not a later end.
source "$(dirname "$0")/lib.sh"
printf '50.0\n' > levels

# name|virtual meter options ("none": no meter at all)|seconds|status|shortfall line|samples in the file (none: removed)
while IFS='|' read -r name meter seconds status line samples; do
  mkdir "$name"
  got=0
  if [ "$meter" = none ]; then
    (cd "$name" && timeout 60 "$PELZO" live --record --seconds "$seconds" > out 2> err) || got=$?
  else
    # shellcheck disable=SC2086
    (cd "$name" && timeout 60 "$VM" --levels ../levels $meter -- "$PELZO" live --record --seconds "$seconds" \
      > out 2> err) || got=$?
  fi
  expect_eq "$got" "$status" "$name: exit status ($(cat "$name/err"))"
  expect_eq "$(grep -c '^pelzo live: .* samples recorded' "$name/err" || true)" "$([ -n "$line" ] && echo 1 || echo 0)" \
    "$name: shortfall lines"
  [ -z "$line" ] || grep -qxF "pelzo live: $line" "$name/err" || fail "$name: expected 'pelzo live: $line' in $(cat "$name/err")"
  shopt -s nullglob
  files=("$name"/*.pzo)
  shopt -u nullglob
  if [ "$samples" = none ]; then
    expect_eq "${#files[@]}" 0 "$name: record files left"
    grep -q '^no samples; .* removed$' "$name/err" || fail "$name: removal not told: $(cat "$name/err")"
  else
    expect_eq "${#files[@]}" 1 "$name: record files"
    expect_eq "$(stat -c %s "${files[0]}")" $((samples * 4)) "$name: record file size"
    expect_eq "$(wc -l < "$name/out")" "$samples" "$name: printed samples"
  fi
done <<'EOF'
full||2|0||2
no-meter|none|2|1|0 of 2 samples recorded: the meter was not connected for 2 seconds|none
unplugged|--unplug-after 1|4|1|1 of 4 samples recorded: the meter was not connected for 3 seconds|1
failed|--fail-request 2|3|1|2 of 3 samples recorded: 1 reading failed|2
nothing-asked||0|0||none
EOF

# Ended by a signal: a shortfall only when --seconds asked for more.
# name|seconds option|meter|status|shortfall line
while IFS='|' read -r name seconds meter status line; do
  mkdir "$name"
  if [ "$meter" = yes ]; then
    (cd "$name" && exec timeout 60 "$VM" --levels ../levels -- "$PELZO" live --record $seconds > out 2> err) &
  else
    (cd "$name" && exec timeout 60 "$PELZO" live --record $seconds > out 2> err) &
  fi
  runner=$!
  for _ in $(seq 100); do
    grep -q '^USB' "$name/err" 2>/dev/null && break
    sleep 0.05
  done
  sleep 1
  # timeout -> (virtual-meter ->) pelzo
  pid=$(pgrep -P $runner)
  [ "$meter" = yes ] && pid=$(pgrep -P "$pid")
  kill -INT "$pid"
  got=0
  wait $runner || got=$?
  expect_eq "$got" "$status" "$name: exit status ($(cat "$name/err"))"
  if [ -n "$line" ]; then
    grep -qE "^pelzo live: [0-9]+ of 30 samples recorded: $line$" "$name/err" || fail "$name: $(cat "$name/err")"
  else
    grep -q 'samples recorded' "$name/err" && fail "$name: a shortfall told: $(cat "$name/err")"
  fi
  shopt -s nullglob
  files=("$name"/*.pzo)
  shopt -u nullglob
  if [ "$meter" = yes ]; then
    expect_eq "$(stat -c %s "${files[0]}")" $(($(wc -l < "$name/out") * 4)) "$name: record file"
  else
    expect_eq "${#files[@]}" 0 "$name: record files left"
  fi
done <<'EOF'
interrupted-asked|--seconds 30|yes|1|interrupted after [0-9]+ seconds?
interrupted-unasked||yes|0|
interrupted-no-meter||no|0|
EOF

# Held up (stopped for 3 seconds) in the middle of --seconds 8: the seconds without a sample are
# told, and the run still ends 8 seconds after its start.
mkdir held-up
(cd held-up && exec timeout 60 "$VM" --levels ../levels -- "$PELZO" live --record --seconds 8 > out 2> err) &
runner=$!
for _ in $(seq 100); do
  grep -q '^USB' held-up/err 2>/dev/null && break
  sleep 0.05
done
sleep 1
pid=$(pgrep -P "$(pgrep -P $runner)")
kill -STOP "$pid"
sleep 3.5
kill -CONT "$pid"
got=0
wait $runner || got=$?
expect_eq "$got" 1 "held-up: exit status ($(cat held-up/err))"
line=$(grep -E '^pelzo live: [0-9] of 8 samples recorded: the program was held up for [0-9] seconds$' held-up/err) \
  || fail "held-up: $(cat held-up/err)"
taken=$(echo "$line" | cut -d' ' -f3)
late=$(echo "$line" | grep -oE 'for [0-9]' | cut -d' ' -f2)
expect_eq "$((taken + late))" 8 "held-up: samples and missed seconds"
[ "$late" -ge 2 ] || fail "held-up: $line"
expect_eq "$(stat -c %s held-up/*.pzo)" $((taken * 4)) "held-up: record file"
echo ok
