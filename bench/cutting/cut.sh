#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cut against dd, side by side in one run: a 512 MiB stretch (marks 25 to 75) of a 1 GiB
# source whose pages are cached. Ours goes through the cut button's handler with the real file
# access (bench/cutting/cut_driver); dd copies as many bytes from the same place, once plainly
# and once with conv=fsync, since our write is flushed to the disk before it replaces the
# output. The same driver also runs idle (--no-cut: set up the same, never clicked), so that
# the cut's memory is measured above the idle program's. Runs alternate; each is timed from
# outside (process start to end) with its peak memory.
# Two sources: 1 GiB of random bytes, which hold no MPEG audio and are cut by byte percentages
# (checked against dd's bytes), and 1 GiB of MP3: the two-hour CBR file over and over (the
# copies' Info frames read as silent frames), whose cut walks its frames first.
#   bench/cutting/cut.sh BUILD_DIR [RUNS] [WORK_DIR]
# The two-hour file is made once in BUILD_DIR/bench (a few minutes) and kept.
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../timing.sh"
build=$(realpath "${1:?usage: $0 BUILD_DIR [RUNS] [WORK_DIR]}")
runs=${2:-7}
work=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/quorvel-cut-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --build "$build" --target cut_driver quorvel_two_hour_files >/dev/null
driver=$build/bench/cutting/cut_driver
skip=$((256 << 20))

# summary N RESULT...: "MEDIAN (MIN-MAX)" of field N of the results.
summary() { echo "$(field "$1" "${@:2}" | median) ($(field "$1" "${@:2}" | spread))"; }

# fresh COMMAND...: measures the command writing a new output, as no one's earlier output is
# freed on its time.
fresh() {
    rm -f "$work/out"
    measure "$@"
}

# compare NAME SOURCE: our cut of SOURCE against dd copying as many bytes as it wrote.
compare() {
    local name=$1 source=$2 out=$work/out count
    cat "$source" >/dev/null
    "$driver" "$source" "$out" 25 75 >/dev/null
    count=$(stat -c %s "$out")
    local dd_plain=(dd if="$source" of="$out" iflag=skip_bytes,count_bytes skip=$skip count="$count" bs=1M status=none)
    local dd_fsync=("${dd_plain[@]}" conv=fsync)
    local ours=() idle=() plain=() synced=()
    for ((i = 0; i < runs; i++)); do
        ours+=("$(fresh "$driver" "$source" "$out" 25 75)")
        idle+=("$(fresh "$driver" --no-cut "$source" "$out" 25 75)")
        plain+=("$(fresh "${dd_plain[@]}")")
        synced+=("$(fresh "${dd_fsync[@]}")")
    done
    local ours_ms plain_ms synced_ms ours_kb idle_kb
    ours_ms=$(field 1 "${ours[@]}" | median) plain_ms=$(field 1 "${plain[@]}" | median)
    synced_ms=$(field 1 "${synced[@]}" | median)
    ours_kb=$(field 2 "${ours[@]}" | median) idle_kb=$(field 2 "${idle[@]}" | median)
    echo "$name: $count bytes written; $runs runs each, alternating; medians (min-max)"
    echo "  time: quorvel $(summary 1 "${ours[@]}") ms, dd conv=fsync $(summary 1 "${synced[@]}") ms," \
        "ratio $(ratio "$ours_ms" "$synced_ms") (goal at most 1.0); dd $(summary 1 "${plain[@]}") ms, ratio $(ratio "$ours_ms" "$plain_ms")"
    echo "  peak memory: quorvel $(mib "$ours_kb") MiB ($(field 2 "${ours[@]}" | spread) kB), idle $(mib "$idle_kb") MiB" \
        "($(field 2 "${idle[@]}" | spread) kB), above idle $(mib $((ours_kb - idle_kb))) MiB (goal at most 16 MiB);" \
        "dd $(mib "$(field 2 "${plain[@]}" | median)") MiB, dd conv=fsync $(mib "$(field 2 "${synced[@]}" | median)") MiB"
    rm -f "$out"
}

head -c 1G /dev/urandom >"$work/random"
"$driver" "$work/random" "$work/ours" 25 75 >/dev/null
dd if="$work/random" of="$work/out" iflag=skip_bytes,count_bytes skip=$skip count=$((512 << 20)) bs=1M status=none
cmp "$work/ours" "$work/out" && echo "random source: the same 512 MiB from both"
rm -f "$work/ours" "$work/out"
compare "random source, 1 GiB (byte percentages)" "$work/random"
rm -f "$work/random"

for ((i = 0; i < 10; i++)); do cat "$build/bench/two_hours_cbr.mp3"; done >"$work/mp3"
truncate -s 1G "$work/mp3"
compare "MP3 source, 1 GiB (18.6 hours of CBR 128 kbit/s; by frames)" "$work/mp3"
