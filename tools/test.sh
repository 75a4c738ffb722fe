#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Quorvel with its tests and runs them.
#   tools/test.sh         every test, built as the program ships (Release)
#   tools/test.sh --full  first every test under AddressSanitizer with UndefinedBehaviorSanitizer,
#                         the threaded tests under ThreadSanitizer and a minute of fuzzing of the
#                         MP3 framing code; then what tools/test.sh does
# Every build folder is under build/ (build/release, build/address, build/thread, build/fuzz);
# what apt, the compiler and the sanitized test runs print goes to build/logs (the fuzzer's to
# build/fuzz/fuzz.log), and the screen shows one line per stage; then ctest's own output for the
# Release build: two lines per test, its summary and total time, and the tests that failed.
set -euo pipefail
cd "$(dirname "$0")/.."

full=false
case "${1:-}" in
"") ;;
--full) full=true ;;
*)
    echo "usage: $0 [--full]" >&2
    exit 2
    ;;
esac

source tools/logged.sh
jobs=$(nproc)
logs=build/logs

tools/install-deps.sh --tests

# Configures a build folder with the given sanitizer (empty for none) and builds the targets.
build() {
    local folder=$1 sanitizer=$2
    shift 2
    local name
    name=$(basename "$folder")
    local started=$SECONDS
    echo "== building $folder (log: $logs/$name-build.log)"
    # Sanitized builds only run the tests, and unoptimised code compiles fastest. The full run's
    # Release build also builds the benchmarks, so that they keep compiling.
    local type=Release benchmarks=$full
    [[ -n $sanitizer ]] && type=Debug benchmarks=false
    logged "$logs/$name-build.log" "building $folder" bash -c '
        cmake -S . -B "$1" -DCMAKE_BUILD_TYPE="$2" -DQUORVEL_SANITIZE="$3" -DQUORVEL_BENCHMARKS="$4" &&
        cmake --build "$1" -j"$5" "${@:6}"' - "$folder" "$type" "$sanitizer" "$benchmarks" "$jobs" "$@"
    echo "   built in $((SECONDS - started)) s"
}

# Runs ctest in a build folder with its output in a log; shows its summary.
quiet_ctest() {
    local folder=$1
    shift
    local log
    log=$logs/$(basename "$folder")-tests.log
    echo "== testing $folder (log: $log)"
    logged "$log" "testing $folder" ctest --test-dir "$folder" --output-on-failure -j"$jobs" "$@"
    grep -E 'tests passed' "$log" | sed 's/^/   /'
}

if $full; then
    build build/address address
    # The package test would only package the sanitized program again.
    quiet_ctest build/address -E '^deb_package_test$'

    # ThreadSanitizer sees only instrumented code. The window's tests that post reports across
    # threads while a real job runs (whole_job_test, modal_boxes_test) hand them over through
    # Qt's own event queue, and a start of the program that opens Qt's file dialog
    # (program_run_test) has the dialog gather the folder's entries on a thread of Qt's; their
    # locks live in the uninstrumented Qt libraries, so TSan reports such hand-offs as races.
    # They run under the other builds; here run the tests whose hand-offs TSan can see: the
    # player's (its practice loops too), the cut's and the loudness measure's threads with their
    # news queued by a fake, and the window's own (its cross-thread test joins the posting thread
    # before the reports are read).
    threaded_tests=(decoding_preview_player_test practice_loop_test clock_paced_output_test sdl_sound_output_test
                    heard_timing_test cut_thread_test loudness_measure_test qt_main_window_test)
    build build/thread thread --target "${threaded_tests[@]}"
    quiet_ctest build/thread -R "^($(IFS='|'; echo "${threaded_tests[*]}"))\$"

    echo "== fuzzing the MP3 framing code for 60 s (log: build/fuzz/fuzz.log)"
    QUORVEL_FIXTURES=build/address/tests/fixtures tests/engine/fuzz/run_fuzzer.sh build/fuzz 60
fi

build build/release ""
echo "== testing build/release"
ctest --test-dir build/release --output-on-failure -j"$jobs"
