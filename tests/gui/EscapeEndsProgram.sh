#!/usr/bin/env bash
# Starts the program on the test's X display, waits for its window, sends Escape to it and
# expects the program to end by itself with exit code 0.
# Usage: EscapeEndsProgram.sh <path of the korvant program>
set -u
program=$1

if [ -z "${DISPLAY:-}" ]; then
  echo "needs an X display"
  exit 77 # skipped
fi

# A home of its own, so that the settings the program keeps at its end stay out of the user's.
home=$(mktemp -d)
HOME=$home XDG_CONFIG_HOME=$home/.config "$program" &
pid=$!
finish() { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"; }

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Korvant$' | head -n 1)
if [ -z "$window" ]; then
  echo "no window titled Korvant appeared"
  finish
  exit 1
fi

# Without a window manager nothing gives the window the focus, so give it directly, then press
# Escape as a keyboard would (XTEST). A key pressed before the program has taken the focus
# can be lost, so press again each second until the program ends, as a user would.
for _ in $(seq 20); do
  xdotool windowfocus --sync "$window" 2>/dev/null
  # The program may already be gone when the key's release event is sent, which xdotool
  # reports as an X error; whether it ended, and how, is checked below.
  xdotool key Escape 2>/dev/null
  for _ in $(seq 10); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      rm -rf "$home"
      echo "program ended with exit code $status"
      exit "$status"
    fi
    sleep 0.1
  done
done
echo "program still running 20 s after the first Escape"
finish
exit 1
