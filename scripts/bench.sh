#!/usr/bin/env bash
# Installs what is missing, builds, and prints the program's figures beside their targets:
# link throughput, time to a full read after Connect, CPU time and peak memory against a bare
# FLTK window, and instructions per idle main-loop pass (callgrind), request frames the
# simulator refused for a gap inside them (idle and with the machine loaded), and the idle CPU
# of the sleeping loop, and what the trend window costs in CPU and memory. Figures, not tests:
# nothing here fails on a number. Takes about five minutes; KORVANT_BENCH_REQUESTS (default 300) sets the requests per gap count, each 1,000
# adding about a minute per condition.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target korvant-bench korvant-sim

bench=build/bench/korvant-bench
sim=build/sim/korvant-sim
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")
seconds=${KORVANT_BENCH_SECONDS:-30}
requests=${KORVANT_BENCH_REQUESTS:-300}

echo "== 1. exchanges per second through the whole stack"
"${xvfb[@]}" "$bench" exchanges "$sim" 300
echo "== 2. Connect to all 35 poll entries answered"
"${xvfb[@]}" "$bench" connect "$sim"
echo "== 3. CPU time, connected at the 3 s refresh, against a bare FLTK window (${seconds} s each)"
"${xvfb[@]}" "$bench" cpu "$sim" "$seconds"
echo "== 4. instructions per main-loop pass without link activity, all 35 entries held"
out=$(mktemp)
"${xvfb[@]}" valgrind --tool=callgrind --toggle-collect=korvant_bench_measured_passes \
  --callgrind-out-file="$out" "$bench" passes 5000 >/dev/null 2>&1
total=$(sed -n 's/^totals: *//p' "$out")
rm -f "$out"
echo "passes: $((total / 5000)) instructions per pass over 5000 passes (target <= 20000)"
echo "== 5. peak resident memory against a bare FLTK window"
program=$("${xvfb[@]}" "$bench" rss-program "$sim" 10)
bare=$("${xvfb[@]}" "$bench" rss-bare 10)
awk -v p="$program" -v b="$bare" \
  'BEGIN { printf "memory: program %d kB, bare window %d kB; ratio %.3f (target <= 1.3)\n", p, b, p / b }'
echo "== 6. request frames with a gap over 750 us inside, as the simulator counts them (${requests} requests)"
"${xvfb[@]}" "$bench" gaps "$sim" "$requests" 0
echo "   the same with $(nproc) busy processes beside it"
"${xvfb[@]}" "$bench" gaps "$sim" "$requests" "$(nproc)"
echo "== 7. idle CPU of the sleeping loop, connected at the 3 s refresh and not connected (${seconds} s each)"
"${xvfb[@]}" "$bench" idle "$sim" "$seconds"
echo "== 8. CPU of the sleeping loop at the 1 s refresh with the trend window open on 1 h against without it (${seconds} s, both at once)"
open=$(mktemp)
closed=$(mktemp)
"${xvfb[@]}" "$bench" trend-cpu "$sim" open "$seconds" >"$open" &
"${xvfb[@]}" "$bench" trend-cpu "$sim" closed "$seconds" >"$closed"
wait
read -r openCpu openPoints openDrawings <"$open"
read -r closedCpu closedPoints _ <"$closed"
rm -f "$open" "$closed"
awk -v o="$openCpu" -v c="$closedCpu" -v s="$seconds" -v op="$openPoints" -v cp="$closedPoints" -v d="$openDrawings" \
  'BEGIN { printf "trend-cpu: %.3f s CPU in %d s with the trend window open on 1 h (%d points of AC power, %d drawings), %.3f s without it (%d points); ratio %.3f (target <= 1.1)\n", o, s, op, d, c, cp, o / c }'
"${xvfb[@]}" "$bench" trend-draw
echo "== 9. memory of the trend's rings after 8 and 16 simulated hours of points, against their bound"
"$bench" trend-memory
