# A station's daily files: the sample of 00:00:00 opens the new day's file, once with the clock
# seam and once with the whole process under a faked system clock (faketime).
source "$(dirname "$0")/lib.sh"
printf '50.0\n60.0\n' > levels
run() {  # $1: folder; the rest: the environment of the run
  local dir=$1; shift
  env "$@" "$VM" --levels levels -- "$PELZO" station --dir "$dir" > /dev/null 2> "$dir.err" & local vm=$!
  sleep 6
  kill -TERM $vm; wait $vm || fail "$dir: the station did not stop cleanly: $(cat "$dir.err")"
}
check() {  # $1: folder, $2: the day before, $3: the day after (as pelzo show prints them)
  local files=("$1"/*.pzo)
  [ ${#files[@]} = 2 ] || fail "$1: two files, got ${files[*]}"
  "$PELZO" show "${files[0]}" | cut -f4,5 > first
  "$PELZO" show "${files[1]}" | cut -f4,5 > second
  expect_eq "$(cut -f2 first | sort -u)" "$2" "$1: the first file holds the day before only"
  expect_eq "$(tail -1 first | cut -f1)" "23:59:59" "$1: the first file's last sample"
  expect_eq "$(head -1 second)" "$(printf '00:00:00\t%s' "$3")" "$1: the new day's file starts at midnight"
  expect_eq "$(cut -f2 second | sort -u)" "$3" "$1: the second file holds the new day only"
  grep -q "recording to $(basename "${files[1]}")" "$1/health.log" || fail "$1: the new file is not in the health log"
}
mkdir seam faked
run seam PELZO_FAKE_NOW=2026-12-13T23:59:57
check seam "13 Dec 2026" "14 Dec 2026"
if [ -e /usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 ]; then
  run faked LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1 "FAKETIME=@2026-12-31 23:59:57"
  check faked "31 Dec 2026" "1 Jan 2027"
fi
echo ok
