#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What playing costs the whole program: its CPU over SECONDS of playback of the five-minute
# test file, with the real window (offscreen), handlers and player, and SDL's dummy driver,
# which paces the sound as a card does (playing_program, Play clicked at start); beside it
# mpg123 decoding the file to its dummy output, which does not pace, so that its CPU time per
# second of sound is what playing costs it. The program's figure is the
# time its threads ran (/proc/PID/task/*/schedstat) over the seconds measured, after a few
# seconds for start-up; its wakeups are its threads' context switches per second.
#   bench/preview/playback_cpu.sh BUILD_DIR [SECONDS] [RUNS]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../timing.sh"
build=$(realpath "${1:?usage: $0 BUILD_DIR [SECONDS] [RUNS]}")
seconds=${2:-30}
runs=${3:-3}
settle=3
cmake --build "$build" --target playing_program quorvel_bench_fixtures >/dev/null
file=$build/tests/fixtures/five_minutes.mp3

# Nanoseconds the process's threads have run, and their context switches.
run_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ n += $1 } END { print n }'; }
switches() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'; }

# Prints "PERCENT WAKEUPS-PER-SECOND" for one run of the program.
program() {
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
        "$build/bench/preview/playing_program" $((settle + seconds + 2)) "$file" >/dev/null 2>&1 &
    local pid=$! ns0 sw0 ns1 sw1
    sleep "$settle"
    ns0=$(run_ns $pid) sw0=$(switches $pid)
    sleep "$seconds"
    ns1=$(run_ns $pid) sw1=$(switches $pid)
    wait $pid
    awk -v ns=$((ns1 - ns0)) -v sw=$((sw1 - sw0)) -v s="$seconds" \
        'BEGIN { printf "%.3f %.1f\n", ns / 1e7 / s, sw / s }'
}

# Prints the percent of a core that mpg123 spends per second of the file's sound: ten times
# SECONDS of it decoded, since its CPU time is only counted in hundredths of a second (the
# five-minute file holds 300 s).
reference() {
    local decoded=$((10 * seconds)) stats
    stats=$(mktemp)
    /usr/bin/time -f "%U %S" -o "$stats" mpg123 -q -o dummy -n $((decoded * 44100 / 1152)) "$file"
    awk -v s="$decoded" '{ printf "%.3f\n", ($1 + $2) * 100 / s }' "$stats"
    rm -f "$stats"
}

ours=() theirs=()
for ((i = 0; i < runs; i++)); do
    ours+=("$(program)")
    theirs+=("$(reference)")
done
echo "playing ${seconds} s of $(basename "$file"), $runs runs each, alternating; medians (min-max)"
echo "  quorvel: $(field 1 "${ours[@]}" | median) % of a core ($(field 1 "${ours[@]}" | spread)) (goal at most 0.3)," \
    "$(field 2 "${ours[@]}" | median) wakeups/s ($(field 2 "${ours[@]}" | spread))"
echo "  mpg123 -o dummy: $(printf '%s\n' "${theirs[@]}" | median) % of a core ($(printf '%s\n' "${theirs[@]}" | spread))"
