#!/usr/bin/env bash
# Installs what is missing, builds the program and the simulator (nothing else: the tests are
# scripts/test.sh's), starts the simulator on a pseudo-terminal and opens Korvant. Choose the
# simulator under Ports (or type the printed port) and press Connect.
# Options are passed on to the simulator, e.g. `scripts/run.sh --type 82 --address 3`.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)" --target korvant korvant-sim

port_link="${TMPDIR:-/tmp}/korvant-sim-port"
coproc SIM { exec build/sim/korvant-sim --link "$port_link" "$@"; }
trap 'kill "$SIM_PID" 2>/dev/null || true' EXIT
read -r pty_path <&"${SIM[0]}"
echo
echo "The simulated converter is on $pty_path (also reachable as $port_link)."
echo "In Korvant choose it under Ports (or type $port_link into the port box) and press Connect."
echo
build/src/app/korvant
