# mqtts:// with --ca against a broker that takes only TLS clients with a user name and password:
# the station gets in with the password from --password-file, from the environment, and not
# with a wrong one; a certificate from another authority is refused.
source "$(dirname "$0")/lib.sh"
command -v mosquitto > /dev/null && command -v openssl > /dev/null || { echo "no mosquitto or openssl: skipped"; exit 77; }
ports=($(broker_ports 2))
tls=${ports[0]} plain=${ports[1]}
cert() {  # $1: name of a new authority and of the server certificate it signs
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=$1 CA" -keyout $1-ca.key -out $1-ca.pem 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout $1.key -out $1.csr 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\n' > san
  openssl x509 -req -in $1.csr -CA $1-ca.pem -CAkey $1-ca.key -CAcreateserial -days 2 -extfile san -out $1.pem 2>/dev/null
}
cert good
cert other
touch passwd && chmod 600 passwd
mosquitto_passwd -b passwd site7 'pa ss' 2>/dev/null
cat > mq.conf <<CONF
per_listener_settings true
listener $tls 127.0.0.1
cafile $WORK/good-ca.pem
certfile $WORK/good.pem
keyfile $WORK/good.key
allow_anonymous false
password_file $WORK/passwd
listener $plain 127.0.0.1
allow_anonymous true
persistence false
user root
CONF
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$WORK"; }
trap cleanup EXIT
mosquitto -c mq.conf > mq.log 2>&1 & pids+=($!)
for _ in $(seq 50); do mosquitto_pub -p "$plain" -t ping -m x 2>/dev/null && break; sleep 0.1; done
mosquitto_sub -p "$plain" -t 'tls/+/status' -F '%t %p' > received & pids+=($!)
sleep 0.3
printf 'site7\npa ss\n' > pw
printf 'site7\nwrong\n' > badpw
run() {  # $1: name; the rest: options
  local name=$1; shift
  "$VM" -- "$PELZO" station --dir "$name" --mqtt "mqtts://127.0.0.1:$tls/tls/$name" "$@" > /dev/null 2> "$name.err" & local vm=$!
  sleep 3
  kill -TERM $vm; wait $vm || fail "$name: did not stop cleanly: $(cat "$name.err")"
}
run file --ca good-ca.pem --password-file pw
PELZO_MQTT_USER=site7 PELZO_MQTT_PASSWORD='pa ss' run env --ca good-ca.pem
run wrong --ca good-ca.pem --password-file badpw
run stranger --ca other-ca.pem --password-file pw
sleep 0.5
grep -q "broker refused the connection: Connection Refused: not authorised" wrong/health.log || fail "wrong: $(cat wrong/health.log)"
for name in file env; do
  grep -q "^tls/$name/status online" received || fail "$name: not connected: $(cat received)"
  grep -q "broker connected" $name/health.log || fail "$name: health log"
done
for name in wrong stranger; do
  ! grep -q "^tls/$name/" received || fail "$name: got in"
  ! grep -q "broker connected" $name/health.log || fail "$name: health log says connected"
done
echo ok
