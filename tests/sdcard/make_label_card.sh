#!/bin/bash
# Makes a small FAT32 card image with two files and a volume label in one place or another:
# make_label_card.sh DIR KIND, into DIR/card.img; DIR/src/ holds the files copied onto it.
#   labelled      mkfs.fat -n: the label is the root directory's first entry (the meter's own cards)
#   unlabelled    no label at all: the first entry is a file
#   label-later   mlabel after the files: the label stands behind them
#   label-mixed   label behind the files, the first file deleted, then a long-named file behind
#                 the label: the first entry left is a file, among long-name parts and a hole
#   label-reused  the first file deleted, then mlabel: the label takes the freed first slot
set -euo pipefail
dir=$1 kind=$2
export MTOOLS_SKIP_CHECK=1
mkdir -p "$dir/src"
cd "$dir"
rm -f card.img
printf 'first file\n' > src/a.txt
printf 'second file\r\nline 2\n' > src/b.txt
head -c 3000 /dev/urandom > src/long.bin
label=()
[ "$kind" = labelled ] && label=(-n PELZOCARD)
mkfs.fat -F 32 "${label[@]}" -C card.img 65536 > /dev/null 2>&1
mcopy -i card.img src/a.txt ::A.TXT
mcopy -i card.img src/b.txt ::B.TXT
case $kind in
  labelled | unlabelled) ;;
  label-later) mlabel -i card.img ::LATER ;;
  label-mixed)
    mlabel -i card.img ::LATER
    mdel -i card.img ::A.TXT
    mcopy -i card.img src/long.bin "::A long name.bin"
    ;;
  label-reused)
    mdel -i card.img ::A.TXT
    mlabel -i card.img ::REUSED
    ;;
  *) echo "unknown kind $kind" >&2; exit 2 ;;
esac
