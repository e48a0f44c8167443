#!/usr/bin/env bash
# Answers the program's save dialog as a user would, on the test's X display. Waits for the
# window titled "Choose csv logging file", then:
#   ChooseFile.sh keep-name <folder>   puts the folder in front of the proposed name, saves;
#   ChooseFile.sh type <path> [S]      replaces the proposed name with the path, saves; with S,
#                                      leaves the dialog open S seconds first, as a user who
#                                      looks for the folder does;
#   ChooseFile.sh cancel               presses Escape.
# Exits 0 when the dialog went away after the answer.
set -u
title='Choose csv logging file'

window=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1)
if [ -z "$window" ]; then
  echo "no window titled '$title' appeared"
  exit 1
fi

# Without a window manager nothing gives the dialog the focus: give it directly, and give the
# toolkit a moment to put the cursor into the name field.
xdotool windowfocus --sync "$window"
sleep 0.5
case "$1" in
  keep-name) xdotool key Home; xdotool type --delay 5 "$2/"; xdotool key Return ;;
  type) sleep "${3:-0}"; xdotool key ctrl+a; xdotool type --delay 5 "$2"; xdotool key Return ;;
  cancel) xdotool key Escape ;;
  *) echo "unknown answer $1"; exit 2 ;;
esac

for _ in $(seq 100); do
  if ! xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; then
    exit 0
  fi
  sleep 0.1
done
# Do not leave the test waiting on a dialog nobody answers.
echo "the dialog is still open 10 s after the answer; cancelling it"
xdotool windowfocus "$window" key Escape 2>/dev/null
exit 1
