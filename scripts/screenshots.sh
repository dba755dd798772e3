#!/usr/bin/env bash
# Starts pelzo-link under Xvfb against the virtual meter, records a few samples and saves
# screenshots of page A, page B and the assessment window, so the window can be looked at without
# a desktop: once in Chinese (page-a.png, ...) and once in English (page-a-en.png, ...). The other
# English windows (settings, card window over a card image, about, message boxes, progress
# windows) are saved as NAME-en.png by the English widget test, also under Xvfb.
#
#   scripts/screenshots.sh [OUT_DIR]        (default: build/screenshots)
#
# Needs a build (scripts/build.sh) and xvfb, xauth, xdotool, imagemagick, and for the card window
# mtools and dosfstools. SAMPLES=N sets how many seconds are recorded (default 12), BUILD_DIR
# another build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=$(mkdir -p "${1:-$build/screenshots}" && cd "${1:-$build/screenshots}" && pwd)
samples=${SAMPLES:-12}

for tool in xvfb-run xauth xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (apt-get install xvfb xauth xdotool imagemagick)" >&2; exit 1; }
done
for bin in pelzo-link virtual-meter; do
  [ -x "$build/run/$bin" ] || { echo "screenshots: $build/run/$bin is missing; build first" >&2; exit 1; }
done

if [ -z "${PELZO_SHOT_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" env PELZO_SHOT_DISPLAY=1 "$0" "$out"
fi

work=$(mktemp -d)
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A private desktop home, so no settings of the user's come in.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM

# A level that wanders like a quiet office with a door slamming now and then.
printf '%s\n' 56.4 57.9 61.2 59.8 58.3 72.6 66.1 60.4 57.7 55.9 58.8 63.5 61.0 59.2 57.4 56.8 88.4 91.2 86.9 93.5 90.1 > "$work/levels"

# Runs the program in locale $1 and saves page-a$2.png, page-b$2.png and assessment$2.png; $3 is
# the assessment window's title in that language.
shoot_program() {
  local locale=$1 suffix=$2 assess_title=$3
  # The recording lands in the run folder: work on a copy so the build stays clean.
  rm -rf "$work/run"
  cp -r "$build/run" "$work/run"
  (cd "$work/run" && LC_ALL=$locale LANG=$locale LANGUAGE= exec ./virtual-meter --levels "$work/levels" -- ./pelzo-link) \
    >"$work/log" 2>&1 &
  app_pid=$!

  local win=
  for _ in $(seq 1 100); do
    win=$(xdotool search --name '^Pelzo Sound Link$' 2>/dev/null | head -n 1) && [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "screenshots: the window did not appear" >&2; cat "$work/log" >&2; exit 1; }
  sleep 1.5

  eval "$(xdotool getwindowgeometry --shell "$win")"  # X, Y, WIDTH, HEIGHT
  # Toolbar buttons are 79 pixels wide from x = 10: the third records, the fourth switches pages.
  click $((10 + 2 * 79 + 40)) 65
  sleep "$samples"
  # The cross-hair over the chart, away from the toolbar tooltips.
  xdotool mousemove --sync $((X + 560)) $((Y + 330))
  sleep 1.2
  shot "page-a$suffix.png"
  click $((10 + 3 * 79 + 40)) 65
  xdotool mousemove --sync $((X + 700)) $((Y + 200))
  sleep 1.5
  shot "page-b$suffix.png"

  # The assessment window, opened from the statistics in the status strip while the recording
  # goes on; a level over its threshold shows the alarm.
  click $((10 + 3 * 79 + 40)) 65  # back to page A
  click 400 $((HEIGHT - 20))
  local assess=
  for _ in $(seq 1 50); do
    assess=$(xdotool search --name "^$assess_title\$" 2>/dev/null | head -n 1) && [ -n "$assess" ] && break
    sleep 0.1
  done
  [ -n "$assess" ] || { echo "screenshots: the assessment window did not appear" >&2; exit 1; }
  xdotool windowmove --sync "$assess" 0 0 2>/dev/null || true
  sleep "${ASSESS_SECONDS:-4}"
  import -window "$assess" "$out/assessment$suffix.png"
  echo "saved $out/assessment$suffix.png"

  kill "$app_pid"  # virtual-meter passes it on to the program
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

click() {  # a point inside the main window
  xdotool mousemove --sync $((X + $1)) $((Y + $2)) click 1
}
shot() {
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$1"
  echo "saved $out/$1"
}

shoot_program C.UTF-8 "" "噪声评估"
shoot_program en_US.UTF-8 -en "Noise assessment"

# The other windows in English, as the widget test builds them (the card window over a card
# image in the virtual meter), drawn through the X server.
english=$build/tests/bin/gui_english_tests
if [ -x "$english" ]; then
  QT_QPA_PLATFORM=xcb PELZO_SHOT_DIR=$out "$english" --gtest_filter='EnglishDialogs.*' >"$work/english.log" 2>&1 \
    || { echo "screenshots: gui_english_tests failed" >&2; cat "$work/english.log" >&2; exit 1; }
  ls "$out"/*-en.png | grep -v -e page- -e assessment- | sed 's/^/saved /'
else
  echo "screenshots: $english is missing; build it for the other English windows" >&2
fi
