#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Quorvel with its tests and runs every test:
#   1. the whole suite under AddressSanitizer with UndefinedBehaviorSanitizer;
#   2. the player's and the window's threaded tests under ThreadSanitizer;
#   3. a minute of fuzzing of the MP3 framing code;
#   4. the whole suite as the program ships, whose ctest summary ends the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

tools/install-deps.sh --tests

# Configures a build folder with the given sanitizer (empty for none) and builds the targets.
build() {
    local folder=$1 sanitizer=$2
    shift 2
    # Sanitized builds only run the tests, and unoptimised code compiles fastest; the build
    # as shipped also builds the benchmarks, so that they keep compiling.
    local type=Release benchmarks=ON
    [[ -n $sanitizer ]] && type=Debug benchmarks=OFF
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE="$type" -DQUORVEL_SANITIZE="$sanitizer" \
        -DQUORVEL_BENCHMARKS="$benchmarks" >/dev/null
    cmake --build "$folder" -j"$jobs" "$@"
}

echo "== every test under AddressSanitizer and UndefinedBehaviorSanitizer"
build build-tests-address address
# The package test would only package the sanitized program again.
ctest --test-dir build-tests-address --output-on-failure -j"$jobs" -E '^deb_package_test$'

# ThreadSanitizer sees only instrumented code. The window's tests that post reports across
# threads while a real job runs (whole_job_test, modal_boxes_test) hand them over through Qt's
# own event queue, whose locks live in the uninstrumented Qt libraries, so TSan reports every
# such hand-off as a race. They run under the other builds; here run the tests whose
# hand-offs TSan can see: the player's, the cut's thread with its news queued by a fake, and
# the window's own (its cross-thread test joins the posting thread before the reports are read).
threaded_tests=(decoding_preview_player_test clock_paced_output_test sdl_sound_output_test
                cut_thread_test qt_main_window_test program_run_test)
echo "== threaded tests under ThreadSanitizer"
build build-tests-thread thread --target "${threaded_tests[@]}"
ctest --test-dir build-tests-thread --output-on-failure -j"$jobs" \
    -R "^($(IFS='|'; echo "${threaded_tests[*]}"))\$"

echo "== MP3 framing fuzzer, 60 s under AddressSanitizer and UndefinedBehaviorSanitizer"
QUORVEL_FIXTURES=build-tests-address/tests/fixtures tests/engine/fuzz/run_fuzzer.sh build-tests-fuzz 60

echo "== every test"
build build-tests ""
ctest --test-dir build-tests --output-on-failure -j"$jobs"
