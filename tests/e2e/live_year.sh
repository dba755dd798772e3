# A record name codes the years 2010 to 2035 only: pelzo live --record warns when its recording
# starts outside them, with the warning pelzo convert gives for the same name.
source "$(dirname "$0")/lib.sh"
warning() { echo "pelzo $1: warning: a record name holds years 2010 to 2035 only; $2 reads back with another date"; }

# computer's clock at the start|the name's date characters|warned
while IFS='|' read -r now chars warned; do
  d=run-$now
  mkdir "$d"
  (cd "$d" && PELZO_FAKE_NOW=$now timeout 60 "$VM" -- "$PELZO" live --record --seconds 1 > out 2> err) ||
    fail "$now: $(cat "$d/err")"
  files=("$d"/*.pzo)
  expect_eq "${#files[@]}" 1 "$now: record files"
  name=$(basename "${files[0]}")
  expect_eq "${name:0:3}" "$chars" "$now: name $name"
  expect_eq "$(stat -c %s "${files[0]}")" 4 "$now: record file size"
  # Told right when the recording starts, before the first tick.
  if [ "$warned" = yes ]; then
    expect_eq "$(sed -n 2p "$d/err")" "$(warning live "$PWD/$d/$name")" "$now: warning"
  else
    grep -q warning "$d/err" && fail "$now: warned: $(cat "$d/err")"
  fi
done <<'EOF'
2036-03-01T10:00:00|ZC1|yes
2035-12-31T23:59:58|ZLV|no
2010-01-01T00:00:00|AA1|no
2009-12-31T23:59:58|ALV|yes
2036-02-29T12:00:00|ZBT|yes
2099-07-04T08:00:00|ZG4|yes
EOF

# pelzo convert names a file after row 1 and says the same.
printf '1\t50.0\tA\t1:02:03\t6 May 2036\t' > f.txt
mkdir conv
"$PELZO" convert f.txt conv > /dev/null 2> err || fail "convert: $(cat err)"
expect_eq "$(head -n 1 err)" "$(warning convert conv/ZE6B0203.pzo)" "convert warning"
echo ok
