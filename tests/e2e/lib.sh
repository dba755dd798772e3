# Helpers for the end-to-end scripts.
set -euo pipefail
: "${PELZO_BIN:?}"
VM="$PELZO_BIN/virtual-meter"
PELZO="$PELZO_BIN/pelzo"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: expected '$2', got '$1'"; }

# $1 free loopback ports for brokers, below the range the kernel hands out to clients: a
# client's own port can then never take a broker's port while the broker is stopped and started
# again.
broker_ports() {
  python3 - "$1" <<'PY'
import random, socket, sys
ports = []
while len(ports) < int(sys.argv[1]):
    p = random.randint(20000, 32000)
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", p))
    except OSError:
        continue
    finally:
        s.close()
    if p not in ports:
        ports.append(p)
print(*ports)
PY
}
