#!/usr/bin/env bash
# Answers the program's save dialog as a user would, on the test's X display. Waits for a
# window titled as one of the program's save dialogs ("Choose csv logging file" for the CSV
# log, "Save error log" for the error log, "Save trend picture" and "Save trend data" for the
# trend), then:
#   ChooseFile.sh keep-name <folder>   puts the folder in front of the proposed name, saves;
#   ChooseFile.sh type <path> [S]      replaces the proposed name with the path, saves; with S,
#                                      leaves the dialog open S seconds first, as a user who
#                                      looks for the folder does;
#   ChooseFile.sh cancel               presses Escape.
# With --title <title> first, a dialog with another title is cancelled and the exit status is 3.
# Exits 0 when the dialog went away after the answer.
set -u
titles='Choose csv logging file|Save error log|Save trend picture|Save trend data'
expected=''
if [ "${1:-}" = --title ]; then
  expected=$2
  shift 2
fi

# A search gives up with an X error (BadWindow) when a window it looks at goes away meanwhile, as
# the dialog's helper windows do while it opens: search again until 20 s have passed.
window=''
deadline=$((SECONDS + 20))
while [ -z "$window" ] && [ "$SECONDS" -lt "$deadline" ]; do
  window=$(xdotool search --onlyvisible --name "^($titles)\$" 2>/dev/null | head -n 1)
  [ -n "$window" ] || sleep 0.1
done
if [ -z "$window" ]; then
  echo "no window titled '$titles' appeared"
  exit 1
fi
title=$(xdotool getwindowname "$window")
answer=$1
wrongTitle=0
if [ -n "$expected" ] && [ "$title" != "$expected" ]; then
  echo "the save dialog is titled '$title', not '$expected'; cancelling it"
  answer=cancel
  wrongTitle=1
fi

# Without a window manager nothing gives the dialog the focus: give it directly, and give the
# toolkit a moment to put the cursor into the name field.
xdotool windowfocus --sync "$window"
sleep 0.5
case "$answer" in
  keep-name) xdotool key Home; xdotool type --delay 5 "$2/"; xdotool key Return ;;
  type) sleep "${3:-0}"; xdotool key ctrl+a; xdotool type --delay 5 "$2"; xdotool key Return ;;
  cancel) xdotool key Escape ;;
  *) echo "unknown answer $answer"; exit 2 ;;
esac

for _ in $(seq 100); do
  if ! xdotool search --onlyvisible --name "^($titles)\$" >/dev/null 2>&1; then
    exit $((wrongTitle * 3))
  fi
  sleep 0.1
done
# Do not leave the test waiting on a dialog nobody answers.
echo "the dialog is still open 10 s after the answer; cancelling it"
xdotool windowfocus "$window" key Escape 2>/dev/null
exit 1
