#!/usr/bin/env bash
# Installs what is missing, builds Quorvel with its tests and runs every test: first the
# player's tests under the sanitizers, then the whole suite, whose ctest summary ends the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

tools/install-deps.sh --tests

# The player's threads under ThreadSanitizer; its framing, decoding and output code under
# AddressSanitizer with UndefinedBehaviorSanitizer.
player_tests=(mp3_framing_test clock_paced_output_test decoding_preview_player_test mpg123_decoder_test
              sdl_sound_output_test)
for sanitizer in address thread; do
    echo "== player tests under the $sanitizer sanitizer"
    cmake -S . -B "build-tests-$sanitizer" -DQUORVEL_SANITIZE="$sanitizer" -DQUORVEL_BENCHMARKS=OFF >/dev/null
    cmake --build "build-tests-$sanitizer" -j"$jobs" --target "${player_tests[@]}"
    ctest --test-dir "build-tests-$sanitizer" --output-on-failure -j"$jobs" \
        -R "^($(IFS='|'; echo "${player_tests[*]}"))\$"
done

echo "== every test"
cmake -S . -B build-tests >/dev/null
cmake --build build-tests -j"$jobs"
ctest --test-dir build-tests --output-on-failure -j"$jobs"
