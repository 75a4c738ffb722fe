#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Searching bytes that hold no frame against walking real frames, side by side in one run: the
# position map of a file of real frames (five_minutes.mp3 over and over) and of a file of the
# same size holding the song, zeros written out in full (no hole), and the song again, both
# with their pages cached. Each run is the driver's own time of the build, as ms per GiB of
# file; the goal is the zeros searched at least as fast as the frames walked.
#   bench/preview/junk_scan.sh BUILD_DIR [SIZE_MIB] [RUNS]
# The two files are made once in BUILD_DIR/bench/junk_scan and kept.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../timing.sh"
build=$(realpath "${1:?usage: $0 BUILD_DIR [SIZE_MIB] [RUNS]}")
size_mib=${2:-512}
runs=${3:-5}
cmake --build "$build" --target position_map_driver quorvel_bench_fixtures >/dev/null
driver=$build/bench/preview/position_map_driver
song=$build/tests/fixtures/five_minutes.mp3
folder=$build/bench/junk_scan
mkdir -p "$folder"

frames=$folder/frames_${size_mib}m.mp3
junk=$folder/zeros_${size_mib}m.mp3
if [[ ! -f $frames ]]; then
    copies=$(((size_mib * 1048576 + $(stat -c %s "$song") - 1) / $(stat -c %s "$song")))
    for ((i = 0; i < copies; i++)); do cat "$song"; done >"$frames.part"
    mv "$frames.part" "$frames"
fi
if [[ ! -f $junk ]]; then
    { cat "$song"; head -c "$((size_mib * 1048576))" /dev/zero; cat "$song"; } >"$junk.part"
    mv "$junk.part" "$junk"
fi

# per_gib FILE: the driver's build time of FILE's map in ms per GiB, one line per run.
per_gib() {
    local file=$1 bytes
    bytes=$(stat -c %s "$file")
    cat "$file" >/dev/null
    for ((i = 0; i < runs; i++)); do
        "$driver" "$file" | awk -v b="$bytes" '{ printf "%.0f\n", $2 * 1073741824 / b }'
    done
}

walked=$(per_gib "$frames")
searched=$(per_gib "$junk")
echo "frames: $(stat -c %s "$frames") bytes, $("$driver" "$frames" | cut -d' ' -f1) frames; zeros: $(stat -c %s "$junk") bytes, $("$driver" "$junk" | cut -d' ' -f1) frames; $runs runs each"
echo "  walking frames:  $(median <<<"$walked") ms per GiB ($(spread <<<"$walked"))"
echo "  searching zeros: $(median <<<"$searched") ms per GiB ($(spread <<<"$searched"))"
echo "  ratio zeros / frames $(ratio "$(median <<<"$searched")" "$(median <<<"$walked")") (goal at most 1)"
