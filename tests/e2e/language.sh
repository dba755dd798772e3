#!/bin/bash
# The tool speaks the desktop's language: English under en_US, the original Chinese texts byte for
# byte under zh_CN and C; the files it writes are the same bytes in every language.
source "$(dirname "$0")/lib.sh"
HERE=$(cd "$(dirname "$0")" && pwd)
export MTOOLS_SKIP_CHECK=1
unset LANGUAGE LC_MESSAGES LANG
for l in en_US.utf8 zh_CN.utf8; do
  locale -a | grep -qix "$l" || fail "the $l locale is not generated (scripts/deps.sh makes it)"
done
chinese() { LC_ALL=C.UTF-8 grep -P '[\x{3000}-\x{303f}\x{3400}-\x{9fff}\x{ff00}-\x{ffef}]' "$@"; }
no_chinese() { ! chinese "$1" > /dev/null || fail "$2 holds Chinese under English: $(chinese "$1")"; }

bash "$HERE/../sdcard/make_card.sh" "$WORK/card" plain 1
printf '\x2a\x2d\x32\x73\x2b\x2d\x34\x73' > BE6O1425.pzo

# English: captions, messages and help.
export LC_ALL=en_US.UTF-8
timeout 60 "$VM" --card card/card.img -- "$PELZO" card info > info || fail "card info: $(cat info)"
no_chinese info "card info"
expect_eq "$(head -n 1 info)" "$(printf 'Type:\tMicro SD card')" "card type line"
grep -q $'^Capacity:\t[0-9]*\tbytes\t' info || fail "capacity line: $(cat info)"
! timeout 60 "$VM" -- "$PELZO" card info > out 2> err || fail "card info without a card succeeded"
no_chinese err "the no-card message"
grep -qF 'No SD card found!' err || fail "no-card message: $(cat err)"
for cmd in "" live show stats report convert settings clock-sync card; do
  "$PELZO" $cmd --help > help 2>&1 || fail "pelzo $cmd --help"
  no_chinese help "pelzo $cmd --help"
done
"$PELZO" report BE6O1425.pzo > report || fail "report"
no_chinese report "pelzo report"

# The original texts under Chinese and under C.
for l in zh_CN.UTF-8 C.UTF-8 C; do
  export LC_ALL=$l
  timeout 60 "$VM" --card card/card.img -- "$PELZO" card info > info || fail "card info under $l"
  expect_eq "$(head -n 2 info)" "$(printf '类型:\tMicro SD 卡\n文件系统:\tFAT32')" "card captions under $l"
  ! timeout 60 "$VM" -- "$PELZO" card info > out 2> err || fail "card info without a card succeeded under $l"
  grep -qF '未能检测到SD卡！' err || fail "no-card message under $l: $(cat err)"
done

# The files written: the same bytes whichever language the messages are in, for one regional
# format (dates in text files follow the regional format, not the language).
unset LC_ALL
for region in C.UTF-8 en_US.UTF-8 de_DE.UTF-8; do
  for msgs in en_US.UTF-8 zh_CN.UTF-8; do
    LANG=$region LC_MESSAGES=$msgs "$PELZO" convert BE6O1425.pzo "$msgs.txt" 2> /dev/null || fail "convert to text"
    LANG=$region LC_MESSAGES=$msgs "$PELZO" convert BE6O1425.pzo "$msgs.pzo" 2> /dev/null || fail "convert to a record file"
  done
  cmp en_US.UTF-8.txt zh_CN.UTF-8.txt || fail "the text file differs between the languages under $region"
  cmp en_US.UTF-8.pzo zh_CN.UTF-8.pzo || fail "the record file differs between the languages under $region"
  cmp BE6O1425.pzo en_US.UTF-8.pzo || fail "the record file changed under $region"
  rm -f ./*_*.UTF-8.*
done
echo ok
