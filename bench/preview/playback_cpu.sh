#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What playing costs the whole program: its CPU over SECONDS of playback of a twenty-second
# song (a caption change every 0.2 s), with the real window, handlers and player, and SDL's
# dummy driver, which paces the sound as a card does (playing_program, Play clicked at start);
# beside it mpg123 decoding the song to its dummy output, which does not pace, so that its CPU
# time per second of sound is what playing costs it. The program is measured three ways: on a
# real X server (Xvfb, on display DISPLAY_NUMBER), where the window paints its caption and
# slider; the same with the accessibility bus on (a session bus, Qt's accessibility forced on,
# at-spi2-core's bus and registry), which tells every caption change to assistive tools; and
# offscreen, which paints into memory only. The program's figure is the time its threads ran
# (/proc/PID/task/*/schedstat) over the seconds measured, after a few seconds for start-up;
# its wakeups are its threads' context switches per second. Needs xvfb, dbus and at-spi2-core.
# The program plays at SPEED percent of the song's own (100, or a choice of the menu's 速度,
# such as 50), set in a settings folder of its own, so that the user's kept settings play no part.
#   bench/preview/playback_cpu.sh BUILD_DIR [SECONDS] [RUNS] [DISPLAY_NUMBER] [SPEED]
set -euo pipefail
source "$(dirname "$(realpath "$0")")/../timing.sh"
build=$(realpath "${1:?usage: $0 BUILD_DIR [SECONDS] [RUNS] [DISPLAY_NUMBER]}")
seconds=${2:-15}
runs=${3:-3}
display=${4:-99}
speed=${5:-100}
settle=3
cmake --build "$build" --target playing_program quorvel_bench_fixtures >/dev/null
file=$build/tests/fixtures/twenty_seconds.mp3

# Nanoseconds the process's threads have run, and their context switches.
run_ns() { cat /proc/"$1"/task/*/schedstat | awk '{ n += $1 } END { print n }'; }
switches() { cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ { n += $2 } END { print n }'; }

# Prints "PERCENT WAKEUPS-PER-SECOND" for one run of the program, started by the command given
# (an environment and the program's path before its arguments).
program() {
    "$@" XDG_CONFIG_HOME="$config" "$build/bench/preview/playing_program" $((settle + seconds + 2)) "$file" >/dev/null 2>&1 &
    local started=$! pid ns0 sw0 ns1 sw1
    sleep "$settle"
    pid=$(pgrep -n -x playing_program)
    ns0=$(run_ns "$pid") sw0=$(switches "$pid")
    sleep "$seconds"
    ns1=$(run_ns "$pid") sw1=$(switches "$pid")
    wait "$started"
    awk -v ns=$((ns1 - ns0)) -v sw=$((sw1 - sw0)) -v s="$seconds" \
        'BEGIN { printf "%.3f %.1f\n", ns / 1e7 / s, sw / s }'
}

# The program on the X server, alone or with the accessibility bus of a session bus of its own.
on_x() { program env DISPLAY=":$display" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy; }
with_accessibility() {
    program dbus-run-session -- env DISPLAY=":$display" QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}
offscreen() { program env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy; }

# Prints the percent of a core that mpg123 spends per second of the song's sound: the song
# decoded ten times over, since its CPU time is only counted in hundredths of a second.
reference() {
    local stats
    stats=$(mktemp)
    /usr/bin/time -f "%U %S" -o "$stats" mpg123 -q -o dummy "$file" "$file" "$file" "$file" "$file" \
        "$file" "$file" "$file" "$file" "$file"
    awk '{ printf "%.3f\n", ($1 + $2) * 100 / 200 }' "$stats"
    rm -f "$stats"
}

config=$(mktemp -d)
mkdir "$config/Quorvel"
printf '[menu]\nspeed=%s\n' "$speed" >"$config/Quorvel/Quorvel.conf"
Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb; rm -rf "$config"' EXIT
sleep 1

x=() a11y=() off=() theirs=()
for ((i = 0; i < runs; i++)); do
    x+=("$(on_x)")
    a11y+=("$(with_accessibility)")
    off+=("$(offscreen)")
    theirs+=("$(reference)")
done
summary() {
    echo "$(field 1 "$@" | median) % of a core ($(field 1 "$@" | spread)), $(field 2 "$@" | median) wakeups/s ($(field 2 "$@" | spread))"
}
goal=0.3
[[ $speed -lt 100 ]] && goal=1
echo "playing ${seconds} s of $(basename "$file") at $speed %, $runs runs each, alternating; medians (min-max)"
echo "  quorvel on Xvfb:                $(summary "${x[@]}") (goal at most $goal)"
echo "  quorvel on Xvfb, accessibility: $(summary "${a11y[@]}")"
echo "  quorvel offscreen:              $(summary "${off[@]}")"
echo "  mpg123 -o dummy: $(printf '%s\n' "${theirs[@]}" | median) % of a core ($(printf '%s\n' "${theirs[@]}" | spread))"
