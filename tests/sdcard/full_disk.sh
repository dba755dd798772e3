#!/bin/bash
# Every whole-file writer of `pelzo` on a full disk: a card copy, a PDF report, a spreadsheet, a
# text and a record file. Each one fails with a non-zero status, leaves the file it would have
# replaced as it was and leaves nothing half-written beside it. Needs root for the small tmpfs.
source "$(dirname "$0")/lib.sh"
if [ "$(id -u)" -ne 0 ]; then echo "skipped: mounting a small tmpfs needs root"; exit 0; fi

bash "$HERE/make_card.sh" "$WORK/card" plain 1
printf '59.8\n70.1\n65.0\n' > levels
mkdir rec
(cd rec && timeout 60 "$VM" --levels ../levels -- "$PELZO" live --record --seconds 3 > /dev/null 2>&1)
record=$(ls "$WORK"/rec/*.pzo)
"$PELZO" convert "$record" "$WORK/rec.txt"

mkdir full
mount -t tmpfs -o size=256k tmpfs full
trap 'umount -l "$WORK/full" 2>/dev/null; rm -rf "$WORK"' EXIT
for kind in txt pdf xls pzo bin; do echo "the old $kind" > "full/keep.$kind"; done
head -c 1000000 /dev/zero > full/.filler 2> /dev/null || true
# Whole pages first, then single bytes, until nothing more goes in.
while printf x >> full/.filler 2> /dev/null; do :; done
before=$(ls -A full | sort)

check() {  # NAME TARGET COMMAND...
  local name=$1 target=$2 status=0
  shift 2
  local old
  old=$(cat "$target")
  "$@" > out 2> err || status=$?
  [ "$status" -ne 0 ] || fail "$name: exit status 0 on a full disk"
  [ -s err ] || fail "$name: nothing said on standard error"
  expect_eq "$(cat "$target")" "$old" "$name: the old file"
  expect_eq "$(ls -A full | sort)" "$before" "$name: files beside"
}

check "card get" full/keep.bin timeout 60 "$VM" --card card/card.img -- "$PELZO" card get ONE.BIN full/keep.bin
check "pdf report" full/keep.pdf "$PELZO" report "$record" --pdf full/keep.pdf
check "text" full/keep.txt "$PELZO" convert "$record" full/keep.txt
check "record file" full/keep.pzo "$PELZO" convert rec.txt full/keep.pzo
check "spreadsheet" full/keep.xls timeout 120 "$PELZO" convert "$record" full/keep.xls

# With room again, the same writes go through.
rm full/.filler
"$PELZO" report "$record" --pdf full/keep.pdf > /dev/null
[ "$(head -c 4 full/keep.pdf)" = "%PDF" ] || fail "no PDF after room came back"
timeout 60 "$VM" --card card/card.img -- "$PELZO" card get ONE.BIN full/keep.bin > /dev/null
cmp full/keep.bin card/src/one.bin || fail "card copy after room came back"
echo ok
