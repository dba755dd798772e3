# Helpers for the card scripts: the real binaries, a scratch folder, and the checks.
set -euo pipefail
: "${PELZO_BIN:?}"
VM="$PELZO_BIN/virtual-meter"
PELZO="$PELZO_BIN/pelzo"
HERE=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export MTOOLS_SKIP_CHECK=1

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_eq() { [ "$1" = "$2" ] || fail "$3: expected '$2', got '$1'"; }
