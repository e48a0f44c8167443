#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless, in this order:
#   1. the format check (clang-format),
#   2. bounded libFuzzer runs of the protocol harness and the link harness (clang), one after
#      the other, sharing KORVANT_FUZZ_SECONDS,
#   3. the whole suite but the fault soaks with AddressSanitizer and UndefinedBehaviorSanitizer,
#   4. the main build (warnings are errors) with the Windows port test under Wine and the fault
#      soaks (about ten minutes of them).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

export CTEST_OUTPUT_ON_FAILURE=1
jobs=$(nproc)
# -noreset: without it the X server resets whenever its last client leaves, and a test that
# connects during that reset cannot open the display.
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

echo "== format"
scripts/check-format.sh

echo "== fuzz build (clang, libFuzzer)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVANT_FUZZ=ON -DKORVANT_TESTS=OFF -DKORVANT_GUI=OFF
cmake --build build-fuzz -j "$jobs"
ctest --test-dir build-fuzz
# Each harness's final figures, under its test's name.
grep -hE '^[0-9]+/[0-9]+ Test:|stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' \
  build-fuzz/Testing/Temporary/LastTest.log || true

echo "== sanitizer build (ASan + UBSan)"
cmake -S . -B build-asan -G Ninja -DKORVANT_SANITIZE=ON -DKORVANT_WERROR=ON -DKORVANT_WINE_TESTS=OFF
cmake --build build-asan -j "$jobs"
# The X and font libraries keep allocations until exit: tests/lsan.supp names them. The fault
# soaks (label soak) run in the main build only: here they would only be slower.
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
  "${xvfb[@]}" ctest --test-dir build-asan -j "$jobs" -LE soak

echo "== main build"
cmake -S . -B build -G Ninja -DKORVANT_WERROR=ON
cmake --build build -j "$jobs"
"${xvfb[@]}" ctest --test-dir build -j "$jobs"
