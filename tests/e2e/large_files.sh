#!/bin/bash
# The largest files the program accepts (64 MiB) load within 1 GiB of address space: a text file
# of the shortest rows (every cell a text of its own) and a record file of 16 million samples,
# through show and stats.
source "$(dirname "$0")/lib.sh"
# Under AddressSanitizer the shadow memory alone takes terabytes of address space.
# (The whole of ldd's list is read: grep -q would stop early and, under pipefail, fail the test.)
case "$(ldd "$PELZO")" in *libasan*) echo "skipped under sanitizers"; exit 0 ;; esac

limit=$((64 * 1024 * 1024))
yes $'1\t5\tA\t1\t1\t' | head -c "$limit" > short.txt || true
head -c "$limit" /dev/zero > BE6O0327.pzo
rows_txt=$((limit / 11))  # "1 5 A 1 1" with five tabs and a line feed
rows_pzo=$((limit / 4))

for cmd in stats show; do
  for f in short.txt BE6O0327.pzo; do
    status=0
    ( ulimit -v 1048576; exec timeout 60 "$PELZO" "$cmd" "$f" ) > out 2> err || status=$?
    expect_eq "$status" 0 "$cmd $f (stderr: $(head -c 300 err))"
    if [ "$cmd" = stats ]; then
      expected=$([ "$f" = short.txt ] && echo "$rows_txt" || echo "$rows_pzo")
      expect_eq "$(head -n 1 out)" "$(printf 'count\t%s' "$expected")" "count of $f"
    else
      expected=$([ "$f" = short.txt ] && echo "$rows_txt" || echo "$rows_pzo")
      expect_eq "$(wc -l < out)" "$expected" "rows shown of $f"
    fi
  done
done
echo ok
