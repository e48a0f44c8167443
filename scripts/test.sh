#!/usr/bin/env bash
# The README's test command (CI runs it on a fresh clone). Installs what is missing, builds
# three trees and runs every kind of test headless, each test once:
#   1. the format check (clang-format);
#   2. the fuzz tree (clang, libFuzzer): the protocol, link and parameter set harnesses side by
#      side, KORVANT_FUZZ_SECONDS of CPU time between them (20 s each);
#   3. the sanitizer tree (clang, AddressSanitizer + UndefinedBehaviorSanitizer, warnings are
#      errors): built here, its test programs at -O0;
#   4. the main tree (GCC, warnings are errors, as shipped): every program is compiled, so
#      GCC's warnings are checked as well as clang's, and it runs the tests the sanitizer tree
#      cannot or should not: the Windows port under Wine, the Debian package, the technician
#      run of the real program and the fault soaks in their short form (label soak;
#      KORVANT_SOAK_EXCHANGES=1000, each fault still reached and every shown text checked on
#      every pass). The 100-row CSV soak waits for --long (and is built only there): its short
#      form is the e2e CSV test in the sanitizer tree;
#   5. the tests of both trees side by side: the main tree's kinds of 4., and in the sanitizer
#      tree every other label (protocol, platform, sim, app, texts, gui, e2e, layering and any
#      added later).
# Tests that open windows each get an X display of their own from a pool of Xvfb servers,
# which CTest hands out (tests/support/on-display.sh), so they run in parallel.
# At the end it prints how long each stage took (wall and CPU time); the last line is CTest's
# summary of the sanitizer tree's suite.
#
# scripts/test.sh --long: the long runs instead: the corruption soak over 10,000 exchanges and
# the delay sweep at 5 s per delay (main tree), and the fuzzers for KORVANT_FUZZ_SECONDS
# (default 1200, shared by the three harnesses).
set -euo pipefail
cd "$(dirname "$0")/.."

long=false
if [ "${1:-}" = "--long" ]; then
  long=true
elif [ $# -gt 0 ]; then
  echo "usage: scripts/test.sh [--long]" >&2
  exit 2
fi

export CTEST_OUTPUT_ON_FAILURE=1
jobs=$(nproc)
# Tests mostly wait for the line and the windows, so twice as many as cores run at once.
test_jobs=${KORVANT_TEST_JOBS:-$((2 * jobs))}
logs=$PWD/build-logs
mkdir -p "$logs"

# --- stage times: wall clock and the CPU time (user + system) of everything the stage ran.
stage_lines=()
# Sets cpu_now to the CPU seconds of this shell's finished children. `times` must run in this
# shell itself (in a $(...) subshell it would see only that subshell's children).
children_cpu() {
  times >"$logs/times"
  # Second line: the children's user and system time, as 1m2.345s 0m0.678s.
  cpu_now=$(awk 'NR == 2 { total = 0; for (i = 1; i <= 2; ++i) { split($i, part, /[ms]/); total += part[1] * 60 + part[2] }
       printf "%.1f", total }' "$logs/times")
}
stage_start() {
  echo
  echo "== $1"
  stage_name=$1
  stage_wall0=$EPOCHREALTIME
  children_cpu
  stage_cpu0=$cpu_now
}
stage_end() {
  local cpu1 wall
  children_cpu
  cpu1=$cpu_now
  wall=$(awk -v a="$stage_wall0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')
  stage_lines+=("$(printf '%-34s %5d s wall %6.0f s CPU' "$stage_name" "$wall" \
    "$(awk -v a="$stage_cpu0" -v b="$cpu1" 'BEGIN { print b - a }')")")
  echo "-- ${stage_lines[-1]}"
}
failed=0
summaries=()
# ctest on build tree TREE with DISPLAYS, a pool file of start_displays, as CTest's resources
# for the tests that open windows.
ctest_on_displays() {
  local tree=$1 displays=$2
  shift 2
  ctest --test-dir "$tree" --resource-spec-file "$displays" "$@"
}
# Runs ctest on a build tree and keeps its summary line; a failure is reported at the end.
run_ctest() {
  local tree=$1
  shift
  local log="$logs/ctest-$tree.log"
  if ! ctest_on_displays "$tree" "$logs/displays.json" -j "$test_jobs" "$@" 2>&1 | tee "$log"; then
    failed=1
  fi
  summaries+=("$tree: $(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || echo 'no summary')")
}

# --- X displays: a pool of Xvfb servers handed to the tests by CTest (resource "displays"),
# and one shared display for tests that take turns on DISPLAY through a resource lock.
# -noreset: without it a server resets whenever its last client leaves, and a client that
# connects during that reset cannot open the display.
servers=()
start_display() {
  local ready number
  ready=$(mktemp -u)
  mkfifo "$ready"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$ready" 2>/dev/null &
  servers+=($!)
  read -r number <"$ready"
  rm -f "$ready"
  [ -n "$number" ] || { echo "Xvfb did not start" >&2; exit 1; }
  display_number=$number
}
stop_displays() {
  for pid in "${servers[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
}
trap stop_displays EXIT
# A pool of COUNT displays, written as a CTest resource file to FILE.
start_displays() {
  local file=$1 count=$2
  local entries=()
  for _ in $(seq "$count"); do
    start_display
    entries+=("{\"id\": \"$display_number\"}")
  done
  local IFS=,
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"displays": [%s]}]}\n' "${entries[*]}" >"$file"
}

stage_start "packages"
scripts/install-deps.sh
stage_end

if ! $long; then
  stage_start "format"
  scripts/check-format.sh
  stage_end
fi

# The kinds of test the main tree runs; every other kind runs in the sanitizer tree.
main_labels=(wine package technician soak)
main_label_regex="^($(IFS='|'; echo "${main_labels[*]}"))\$"

fuzz_seconds=${KORVANT_FUZZ_SECONDS:-60}
if $long; then
  fuzz_seconds=${KORVANT_FUZZ_SECONDS:-1200}
fi
stage_start "fuzz tree: build"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVANT_FUZZ=ON -DKORVANT_TESTS=OFF -DKORVANT_GUI=OFF \
  -DKORVANT_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
# The harnesses and their seed writers only: the rest of this tree is built and tested elsewhere.
cmake --build build-fuzz -j "$jobs" --target tests_fuzz
stage_end

start_displays "$logs/displays.json" "$test_jobs"
# The main tree's few tests run beside the sanitizer tree's suite, on displays of their own.
main_test_jobs=3
start_displays "$logs/displays-main.json" "$main_test_jobs"
start_display
export DISPLAY=":$display_number"

stage_start "fuzz tree: fuzzers (${fuzz_seconds} s)"
# The three harnesses side by side; each runs its share of the time.
if ! ctest --test-dir build-fuzz -j 3 2>&1 | tee "$logs/ctest-build-fuzz.log"; then
  failed=1
fi
summaries+=("build-fuzz: $(grep -E '^[0-9]+% tests passed' "$logs/ctest-build-fuzz.log" | tail -n 1 || true)")
# Each harness's final figures, under its test's name.
grep -hE '^[0-9]+/[0-9]+ Test:|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' \
  build-fuzz/Testing/Temporary/LastTest.log || true
stage_end

if ! $long; then
  stage_start "sanitizer tree: build"
  # -O1 with line tables: what the sanitizers need for their reports, at half the compile time
  # of -O2 -g. clang: the same tree builds in about half of GCC's CPU time, its test
  # programs' precompiled header included.
  # A tree made earlier with GCC is made again: CMake keeps a tree's first compiler.
  if [ -f build-asan/CMakeCache.txt ] &&
    ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$' build-asan/CMakeCache.txt; then
    rm -rf build-asan
  fi
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja \
    -DKORVANT_SANITIZE=ON -DKORVANT_WERROR=ON -DKORVANT_WINE_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
  # The programs, and the test programs of every kind that the main tree does not run.
  mapfile -t asan_targets < <(ninja -C build-asan -t targets all | grep -oE '^tests_[A-Za-z0-9_]+' | sort -u |
    grep -vxE "$(printf 'tests_%s\n' "${main_labels[@]}" | paste -sd '|')")
  cmake --build build-asan -j "$jobs" --target korvant korvant-sim "${asan_targets[@]}"
  stage_end
fi

stage_start "main tree: build"
# No debug information: nothing here is debugged, and it costs a third of the compile time.
cmake -S . -B build -G Ninja -DKORVANT_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DKORVANT_LONG_SOAKS="$long" >/dev/null
# The programs and libraries as shipped, the benchmark, and the test programs of its kinds
# (tests_<label>).
build_labels=("${main_labels[@]}")
if $long; then
  build_labels=(soak)
fi
cmake --build build -j "$jobs" --target korvant korvant-sim korvant-bench "${build_labels[@]/#/tests_}"
stage_end

if $long; then
  stage_start "main tree: long soaks"
  run_ctest build -L soak
  stage_end
else
  # Both suites mostly wait for the line, the simulator and the windows (together about one
  # core's work), so they run side by side: the main tree's in the background, its output
  # shown when both are done.
  stage_start "tests: both trees side by side"
  (
    export KORVANT_SOAK_EXCHANGES=${KORVANT_SOAK_EXCHANGES:-1000}
    export KORVANT_SOAK_DELAY_SECONDS=${KORVANT_SOAK_DELAY_SECONDS:-3}
    ctest_on_displays build "$logs/displays-main.json" -j "$main_test_jobs" -L "$main_label_regex" \
      >"$logs/ctest-build.log" 2>&1
  ) &
  main_tests=$!
  # The X and font libraries keep allocations until exit: tests/lsan.supp names them.
  ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    run_ctest build-asan -LE "$main_label_regex"
  if ! wait "$main_tests"; then
    failed=1
  fi
  echo
  echo "== the main tree's tests"
  cat "$logs/ctest-build.log"
  # Listed before the sanitizer tree's, whose summary stays the last line.
  summaries=("${summaries[@]:0:${#summaries[@]}-1}"
    "build: $(grep -E '^[0-9]+% tests passed' "$logs/ctest-build.log" | tail -n 1 || echo 'no summary')"
    "${summaries[-1]}")
  stage_end
fi

echo
echo "== stage times ($(nproc) cores; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%s\n' "${stage_lines[@]}"
printf '%s\n' "${summaries[@]}"
# The last line: CTest's summary of the last suite.
tail -n 1 <<<"${summaries[-1]#*: }"
exit "$failed"
