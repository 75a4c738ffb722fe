#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up of Quorvel against a bare Qt window with the same widgets, side by side in one run:
# the time from process start until the window is mapped (seen from outside, under Xvfb),
# then the window is closed with Esc; and each process's peak memory.
#   bench/app/startup.sh BUILD_DIR [RUNS] [DISPLAY]
# DISPLAY is the number of the virtual display it starts (97 unless given), so that runs on
# one machine need not share one.
# Needs xvfb and xdotool (apt-get install xvfb xdotool).
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../timing.sh"
build=$(realpath "$1")
runs=${2:-15}
display=:${3:-97}
for program in "$build/window/quorvel" "$build/bench/app/bare_window"; do
    [[ -x $program ]] || { echo "missing $program: build the targets quorvel and bare_window" >&2; exit 1; }
done
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb' EXIT
export DISPLAY=$display
until xdotool getmouselocation >/dev/null 2>&1; do sleep 0.05; done

# Prints "milliseconds-to-mapped peak-kilobytes" for one start of $1 whose window is titled $2.
measure() {
    local program=$1 title=$2 stats start mapped window
    stats=$(mktemp)
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$stats" "$program" 2>/dev/null &
    local pid=$!
    # Poll finely: xdotool's own --sync waits half a second between looks.
    until window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1) && [[ -n $window ]]; do
        kill -0 "$pid" 2>/dev/null || { echo "$program ended before showing its window" >&2; exit 1; }
        sleep 0.002
    done
    mapped=$(date +%s%N)
    xdotool windowfocus --sync "$window" key Escape
    wait "$pid"
    echo "$(( (mapped - start) / 1000000 )) $(cat "$stats")"
    rm -f "$stats"
}

ours=() bare=()
for ((i = 0; i < runs; i++)); do
    ours+=("$(measure "$build/window/quorvel" 'Quorvel1.0版')")
    bare+=("$(measure "$build/bench/app/bare_window" 'Bare window')")
done
ours_ms=$(field 1 "${ours[@]}" | median) bare_ms=$(field 1 "${bare[@]}" | median)
ours_kb=$(field 2 "${ours[@]}" | median) bare_kb=$(field 2 "${bare[@]}" | median)
echo "runs: $runs each, alternating"
echo "time to mapped window, median: quorvel ${ours_ms} ms, bare window ${bare_ms} ms, ratio $(ratio "$ours_ms" "$bare_ms")"
echo "peak memory, median: quorvel $((ours_kb / 1024)) MiB, bare window $((bare_kb / 1024)) MiB, difference $(((ours_kb - bare_kb) / 1024)) MiB"
