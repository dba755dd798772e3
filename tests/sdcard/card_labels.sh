#!/bin/bash
# pelzo card ls and get on cards whose volume label stands first, nowhere or behind the files:
# the real binary under the virtual meter, images made by mkfs.fat and mtools.
source "$(dirname "$0")/lib.sh"

# kind|names listed after the root row|the card name of the first file|its source
while IFS='|' read -r kind names first source; do
  bash "$HERE/make_label_card.sh" "$WORK/$kind" "$kind"
  img=$kind/card.img
  timeout 60 "$VM" --card "$img" -- "$PELZO" card ls > rows 2> err || fail "$kind: ls failed: $(cat err)"
  [ -s err ] && fail "$kind: ls said: $(cat err)"
  expect_eq "$(head -n 1 rows)" "..." "$kind: root row"
  expect_eq "$(tail -n +2 rows | cut -f1 | tr '\n' ',')" "$names" "$kind: files"
  tail -n +2 rows | cut -f2 | grep -qv '   KB$' && fail "$kind: a file row without its size: $(cat rows)"
  # The first file is there to be copied.
  timeout 60 "$VM" --card "$img" -- "$PELZO" card get "$first" "$kind.out" > /dev/null 2> err ||
    fail "$kind: get $first failed: $(cat err)"
  cmp "$kind.out" "$kind/src/$source" || fail "$kind: $first differs"
done <<'EOF'
labelled|A       .txt,B       .txt,|A.TXT|a.txt
unlabelled|A       .txt,B       .txt,|A.TXT|a.txt
label-later|A       .txt,B       .txt,|A.TXT|a.txt
label-mixed|B       .txt,ALONGN~1.bin,|B.TXT|b.txt
label-reused|B       .txt,|B.TXT|b.txt
EOF
echo ok
