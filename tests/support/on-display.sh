#!/usr/bin/env bash
# Runs a test program that opens windows on an X display that no other running test uses, so
# such tests can run side by side (ctest -j) without seeing each other's windows and keys.
#   - Run by scripts/test.sh's ctest with its pool file, CTest hands the test one display of
#     the pool of X servers the test command started (resource type "displays", id = number).
#   - Otherwise a private Xvfb is started for this one run and stopped after it.
#   - Without Xvfb the program runs as it is (tests that need a display then skip).
# Usage: on-display.sh <program> [arguments...]
set -u

# CTest lists a program's GoogleTest cases through this script as well; listing opens no window.
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac
if [ -n "${CTEST_RESOURCE_GROUP_0_DISPLAYS:-}" ]; then
  number=${CTEST_RESOURCE_GROUP_0_DISPLAYS#id:}
  export DISPLAY=":${number%%,*}"
  exec "$@"
fi
if ! command -v Xvfb >/dev/null; then
  exec "$@"
fi

# -displayfd: the server picks a free display number and writes it once it accepts clients.
# -noreset: without it the server resets whenever its last client leaves, and a client that
# connects during that reset cannot open the display.
ready=$(mktemp -u)
mkfifo "$ready"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$ready" 2>/dev/null &
server=$!
read -r number <"$ready"
rm -f "$ready"
if [ -z "$number" ]; then
  echo "on-display.sh: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
