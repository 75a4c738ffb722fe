#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Building the position map of a two-hour MP3 against reading the file with cat, side by side
# in one run, with the file's pages cached: a CBR 128 kbit/s file with LAME's Info frame and a
# VBR one (lame -V 2). Each run is a whole process, timed from outside with its peak memory;
# runs alternate: the map, cat, then the same driver opening the file and building nothing,
# whose peak memory less the map's is what the map adds. The driver also prints how long the
# build took inside it, which leaves out starting the process.
#   bench/preview/position_map.sh BUILD_DIR [RUNS]
# The two-hour files are made once in BUILD_DIR/bench (a few minutes) and kept.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../timing.sh"
build=$(realpath "${1:?usage: $0 BUILD_DIR [RUNS]}")
runs=${2:-11}
cmake --build "$build" --target position_map_driver quorvel_two_hour_files >/dev/null
driver=$build/bench/preview/position_map_driver

# summary N RESULT...: "MEDIAN ms (MIN-MAX)" of field N of the results.
summary() { echo "$(field "$1" "${@:2}" | median) ms ($(field "$1" "${@:2}" | spread))"; }

compare() {
    local file=$1 frames mapped=() read=() opened=() inside=()
    cat "$file" >/dev/null
    frames=$("$driver" "$file" | cut -d' ' -f1)
    for ((i = 0; i < runs; i++)); do
        mapped+=("$(measure "$driver" "$file")")
        read+=("$(measure cat "$file")")
        opened+=("$(measure "$driver" --open-only "$file")")
        inside+=("$("$driver" "$file" | awk '{ printf "%.1f", $2 }')")
    done
    local map_ms cat_ms map_kb opened_kb cat_kb
    map_ms=$(field 1 "${mapped[@]}" | median) cat_ms=$(field 1 "${read[@]}" | median)
    map_kb=$(field 2 "${mapped[@]}" | median) opened_kb=$(field 2 "${opened[@]}" | median)
    cat_kb=$(field 2 "${read[@]}" | median)
    echo "$(basename "$file"): $(stat -c %s "$file") bytes, $frames frames; $runs runs each, alternating; medians (min-max)"
    echo "  time: map $(summary 1 "${mapped[@]}"), cat $(summary 1 "${read[@]}"), ratio $(ratio "$map_ms" "$cat_ms") (goal at most 2)"
    echo "        the build alone, inside the driver: $(printf '%s\n' "${inside[@]}" | median) ms ($(printf '%s\n' "${inside[@]}" | spread))"
    echo "  peak memory: map $(mib "$map_kb") MiB ($(field 2 "${mapped[@]}" | spread) kB), open only $(mib "$opened_kb") MiB ($(field 2 "${opened[@]}" | spread) kB), cat $(mib "$cat_kb") MiB"
    echo "               added by the map $(mib $((map_kb - opened_kb))) MiB (goal at most 8 MiB)"
}

compare "$build/bench/two_hours_cbr.mp3"
compare "$build/bench/two_hours_vbr.mp3"
