#!/bin/bash
# SPDX-License-Identifier: MIT
# Runs the preview player benchmarks on the five-minute test file, and the restart benchmark
# also on the two-hour CBR and VBR files (made once in BUILD_DIR/bench, a few minutes).
#   run_player_bench.sh BUILD_DIR [benchmark options...]
# The restart, memory and stress benchmarks use the program's player with SDL's dummy
# driver (it plays in real time without a sound card); the decoding benchmark runs the
# player's pipeline unpaced and `mpg123 -t` on the same file in the same run.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [benchmark options...]}
shift
cmake --build "$build" --target preview_player_bench quorvel_bench_fixtures quorvel_two_hour_files >/dev/null
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
exec "$build/bench/preview/preview_player_bench" "$build/tests/fixtures/five_minutes.mp3" \
    "$build"/bench/two_hours_{cbr,vbr}.mp3 "$@"
