# Helpers for the card scripts: the end-to-end helpers, the scripts' own folder, and mtools
# without its geometry checks.
here=$(cd "$(dirname "${BASH_SOURCE[1]}")" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"
HERE=$here
export MTOOLS_SKIP_CHECK=1
