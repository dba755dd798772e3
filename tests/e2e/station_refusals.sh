# `pelzo station` refuses bad broker addresses, prefixes and password options with exit status
# 2 and a reason, before it touches the folder; a password given through the environment or a
# file appears in no output and no file.
source "$(dirname "$0")/lib.sh"
printf 'user7\nfile-s3cret\n' > pw
while IFS='|' read -r args words; do
  # shellcheck disable=SC2086
  status=0; "$PELZO" station --dir st $args > out 2> err || status=$?
  expect_eq "$status" 2 "status of: $args"
  grep -q -- "$words" err || fail "$args: expected '$words' in: $(cat err)"
  [ ! -e st ] || fail "$args: the folder was made"
done <<'CASES'
--mqtt mqtt://h/a/+/b|may not hold + or #
--mqtt mqtt://h/a/#|may not hold + or #
--mqtt mqtt://h/a//b|empty level
--mqtt mqtt://h|topic prefix
--mqtt http://h/a|mqtt://
--mqtt mqtt://u:pw@h/a|--password-file
--mqtt mqtt://h/a --password pw|never from the command line
--mqtt mqtt://h/a --user u|never from the command line
--mqtt mqtt://h/a --ca ca.pem|mqtts://
--ca ca.pem|need --mqtt
--mqtt mqtt://h/a --password-file missing|password file
--threshold 85x|--threshold
--min-seconds 5|needs --threshold
--interval 7m|--interval
--format csv|--format
CASES
status=0; "$PELZO" station > /dev/null 2>&1 || status=$?
expect_eq "$status" 2 "no --dir"
# Nobody listens on port 1: the station runs on, and neither password shows anywhere.
for how in file env; do
  rm -rf st
  if [ $how = file ]; then opt=(--password-file pw); else opt=(); fi
  PELZO_MQTT_USER=user7 PELZO_MQTT_PASSWORD=env-s3cret "$VM" -- "$PELZO" station --dir st \
    --mqtt mqtt://127.0.0.1:1/x "${opt[@]}" > out 2> err & vm=$!
  sleep 2.5
  kill -TERM $vm; wait $vm || fail "$how: the station did not stop cleanly: $(cat err)"
  ! grep -r -q s3cret st out err || fail "$how: a password was written"
  grep -q 'broker mqtt://127.0.0.1:1/x' st/health.log || fail "$how: the broker is not in the health log"
  [ "$(grep -c 'broker unreachable: Connection refused' st/health.log)" = 1 ] || fail "$how: unreachable once: $(cat st/health.log)"
done
echo ok
