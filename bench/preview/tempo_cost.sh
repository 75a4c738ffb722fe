#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a slower preview costs: the CPU time, per second of sound played, of decoding the
# five-minute test file as a playback does and passing it through the SoundTouch tempo change
# at SPEED (tempo_driver; the sound itself is dropped, so nothing paces it); beside it the same
# decoding alone at the song's own speed, and mpg123 decoding the file to its dummy output,
# as the playing-CPU benchmark takes it. A second played at 50 % holds half a second of the
# song: decoding costs half as much per second as at 100 %, and the stretch comes on top.
#   bench/preview/tempo_cost.sh BUILD_DIR [SPEED] [RUNS]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../timing.sh"
build=$(realpath "${1:?usage: $0 BUILD_DIR [SPEED] [RUNS]}")
speed=${2:-0.5}
runs=${3:-5}
cmake --build "$build" --target tempo_driver quorvel_bench_fixtures >/dev/null
file=$build/tests/fixtures/five_minutes.mp3

# Prints the percent of a core that COMMAND... spends per second of sound, given as SECONDS
# or, when empty, read from its output.
cpu_per_second() {
    local seconds=$1 stats out
    shift
    stats=$(mktemp)
    out=$(/usr/bin/time -f "%U %S" -o "$stats" "$@")
    awk -v s="${seconds:-$out}" '{ printf "%.3f\n", ($1 + $2) * 100 / s }' "$stats"
    rm -f "$stats"
}

slow=() own=() theirs=()
for ((i = 0; i < runs; i++)); do
    slow+=("$(cpu_per_second "" "$build/bench/preview/tempo_driver" "$file" "$speed")")
    own+=("$(cpu_per_second "" "$build/bench/preview/tempo_driver" "$file" 1)")
    theirs+=("$(cpu_per_second 300 mpg123 -q -o dummy "$file")")
done
echo "$(basename "$file") decoded whole, $runs runs each, alternating; % of a core per second played, medians (min-max)"
echo "  decoding and tempo change at $speed: $(printf '%s\n' "${slow[@]}" | median) ($(printf '%s\n' "${slow[@]}" | spread))" \
    "(goal: with what playing at 100 % costs beyond decoding, at most 1)"
echo "  decoding alone at 1: $(printf '%s\n' "${own[@]}" | median) ($(printf '%s\n' "${own[@]}" | spread))"
echo "  mpg123 -o dummy: $(printf '%s\n' "${theirs[@]}" | median) ($(printf '%s\n' "${theirs[@]}" | spread))"
