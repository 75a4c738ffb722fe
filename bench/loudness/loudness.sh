#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The loudness measure against mpg123 decoding the same file without output (mpg123 -t), side
# by side in one run, with the file's pages cached: a four-minute song (sox-made music, CBR
# 128 kbit/s stereo; goal: under 2 s) and a thirty-minute spoken file (sox-made speech-like
# bursts and pauses, CBR 64 kbit/s mono). Each run is a whole process, timed from outside;
# runs alternate, and the processor time of each whole process is shown beside its time, since a
# busy machine stretches the time and not the processor time. The driver also prints, from
# inside, how long the map took, when the first part of the loudness was ready (what the window
# first draws) and the measure alone, in time and in processor time.
#   bench/loudness/loudness.sh BUILD_DIR [RUNS]
# The two files are made once in BUILD_DIR/bench/loudness (a minute) and kept.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../timing.sh"
build=$(realpath "${1:?usage: $0 BUILD_DIR [RUNS]}")
runs=${2:-11}
cmake --build "$build" --target loudness_driver quorvel_loudness_files >/dev/null
driver=$build/bench/loudness/loudness_driver

# Prints "MILLISECONDS PROCESSOR-MILLISECONDS" for one run of the command: its time from start
# to end and the processor time it took (user and system), from /usr/bin/time.
timed() {
    local stats start end
    stats=$(mktemp)
    start=$(date +%s%N)
    /usr/bin/time -f '%U %S' -o "$stats" "$@" >/dev/null
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(awk '{ printf "%d", ($1 + $2) * 1000 }' "$stats")"
    rm -f "$stats"
}

# summary RESULT...: "MEDIAN ms (MIN-MAX), processor MEDIAN ms" of the results.
summary() { echo "$(field 1 "$@" | median) ms ($(field 1 "$@" | spread)), processor $(field 2 "$@" | median) ms"; }
# inside N RESULT...: "MEDIAN ms (MIN-MAX)" of field N of the driver's own lines.
inside() { echo "$(field "$1" "${@:2}" | median) ms ($(field "$1" "${@:2}" | spread))"; }

compare() {
    local file=$1 ours=() reference=() lines=() first
    cat "$file" >/dev/null
    first=$("$driver" "$file")
    for ((i = 0; i < runs; i++)); do
        ours+=("$(timed "$driver" "$file")")
        reference+=("$(timed mpg123 -q -t "$file")")
        lines+=("$("$driver" "$file" | awk '{ printf "%.1f %.1f %.1f %.1f", $3, $4, $5, $6 }')")
    done
    local ours_ms reference_ms ours_cpu reference_cpu
    ours_ms=$(field 1 "${ours[@]}" | median) reference_ms=$(field 1 "${reference[@]}" | median)
    ours_cpu=$(field 2 "${ours[@]}" | median) reference_cpu=$(field 2 "${reference[@]}" | median)
    echo "$(basename "$file"): $(echo "$first" | awk '{ printf "%d frames, %.0f s", $1, $2 }'); $runs runs each, alternating; medians (min-max)"
    echo "  whole process: loudness $(summary "${ours[@]}"), mpg123 -t $(summary "${reference[@]}"); ratio $(ratio "$ours_ms" "$reference_ms"), in processor time $(ratio "$ours_cpu" "$reference_cpu")"
    echo "  inside the driver: map $(inside 1 "${lines[@]}"), first part $(inside 2 "${lines[@]}"), measure $(inside 3 "${lines[@]}"), its processor time $(inside 4 "${lines[@]}")"
}

compare "$build/bench/loudness/four_minutes_music.mp3"
compare "$build/bench/loudness/thirty_minutes_speech.mp3"
