# pelzo's command line answers alike for every command: -h or --help prints the usage on standard
# output with status 0; a wrong line is one line naming the command plus a hint on standard error,
# status 2, and never reaches the meter.
source "$(dirname "$0")/lib.sh"

printf '1\t50.0\tA\t1:02:03\t6 May 2011\t2\t60.0\tA\t1:02:04\t6 May 2011\t' > f.txt

run() {  # ARGS...: the status into $status; out, err and the meter's trace into files
  status=0
  timeout 60 "$VM" --trace trace -- "$PELZO" "$@" > out 2> err || status=$?
}
expect_empty() { [ ! -s "$1" ] || fail "$2: $(cat "$1")"; }

# Help wins even over a wrong option on the same line.
for cmd in "" live show convert stats report settings clock-sync card "card info" "card ls" "card get" "card rm"; do
  for help in --help -h "--bogus --help"; do
    # shellcheck disable=SC2086
    run $cmd $help
    expect_eq "$status" 0 "status of '$cmd $help'"
    [[ $(head -n 1 out) == "usage: pelzo ${cmd:-COMMAND}"* ]] || fail "usage of '$cmd $help': $(head -n 1 out)"
    expect_empty err "standard error of '$cmd $help'"
    expect_empty trace "transfers of '$cmd $help'"
  done
done

# Nothing at all where arguments are needed: the whole usage, on standard error.
for cmd in "" show convert stats report card "card get" "card rm"; do
  # shellcheck disable=SC2086
  run $cmd --help
  mv out usage
  # shellcheck disable=SC2086
  run $cmd
  expect_eq "$status" 2 "status of bare '$cmd'"
  expect_empty out "standard output of bare '$cmd'"
  cmp -s err usage || fail "bare '$cmd' said: $(cat err)"
done

while IFS='|' read -r cmd args message; do
  who="pelzo${cmd:+ $cmd}"
  # shellcheck disable=SC2086
  run $cmd $args
  expect_eq "$status" 2 "status of '$cmd $args'"
  # The survey's commands answer in one line.
  case $cmd in
    report | survey*) said="$who: $message; see '$who --help'" ;;
    *) said="$who: $message"$'\n'"Run '$who --help' for usage." ;;
  esac
  expect_eq "$(cat err)" "$said" "error of '$cmd $args'"
  expect_empty out "standard output of '$cmd $args'"
  expect_empty trace "transfers of '$cmd $args'"
done <<'EOF'
|bogus|unknown command bogus
|--bogus live|unknown option --bogus
live|--bogus|unknown option --bogus
live|--seconds|Missing value after '--seconds'.
live|--seconds -1|--seconds takes a whole number
live|--seconds 1.5|--seconds takes a whole number
live|--record=yes|Unexpected value after '--record'.
live|extra|unexpected argument extra
show|-x|unknown option -x
show|f.txt g.txt|unexpected argument g.txt
stats|f.txt --json|unknown option --json
convert|f.txt|missing OUT
convert|f.txt o.doc|OUT must end in .pzo, .txt or .xls (or be a folder)
report|--json|missing FILE
report|f.txt --interval 7m|bad value for --interval: 7m
report|f.txt --interval 15s|bad value for --interval: 15s
report|f.txt --periods 25,1,2|bad value for --periods: 25,1,2
report|f.txt --periods 19,7,23|bad value for --periods: 19,7,23
report|f.txt --periods 7,19|bad value for --periods: 7,19
report|f.txt --limit dusk=50|bad value for --limit: dusk=50
report|f.txt --limit day=55 --limit night=loud|bad value for --limit: night=loud
report|f.txt --limit night|bad value for --limit: night
report|f.txt --colour|unknown option --colour
report|f.txt --pdf|Missing value after '--pdf'.
report|f.txt --threshold loud|bad value for --threshold: loud
report|f.txt --threshold inf|bad value for --threshold: inf
report|f.txt --min-seconds 0|bad value for --min-seconds: 0
report|f.txt --min-seconds 2.5|bad value for --min-seconds: 2.5
report|f.txt --min-seconds 1e10|bad value for --min-seconds: 1e10
settings|--range 7|bad value for --range: 7
settings|--range 3 --max-hold yes|bad value for --max-hold: yes
settings|--range|Missing value after '--range'.
settings|3|unexpected argument 3
clock-sync|--now|unknown option --now
card|bogus|unknown subcommand bogus
card|-l ls|unknown option -l
card ls|-l|unknown option -l
card get|A.TXT B.TXT C.TXT|unexpected argument C.TXT
card rm|--force A.TXT|unknown option --force
EOF

# Values after '=', and '--' before arguments that could pass for options.
run report f.txt --threshold=55 --json
expect_eq "$status" 0 "status with --threshold=55"
grep -q '"threshold": 55,' out || fail "threshold from --threshold=55: $(cat out)"
run stats -- f.txt
expect_eq "$(head -n 1 out)" $'count\t2' "stats after --"
# The PDF needs QtGui, whichever way the line asks for it.
for line in "report f.txt --pdf=a.pdf" "-- report f.txt --pdf b.pdf"; do
  # shellcheck disable=SC2086
  run $line
  expect_eq "$status" 0 "status of '$line': $(cat err)"
done
expect_eq "$(head -c 5 a.pdf)$(head -c 5 b.pdf)" "%PDF-%PDF-" "PDF files"
echo ok
