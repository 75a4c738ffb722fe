# SPDX-License-Identifier: MIT
# What the benchmark scripts share: timing a whole process from outside and summing up runs.
# Sourced, not run:  source "$(dirname "$0")/../timing.sh"

# Prints "MILLISECONDS PEAK-KILOBYTES" for one run of the command: wall time from process start
# to end (date +%s%N) and its peak resident memory (/usr/bin/time). Its output is discarded;
# dirty pages left by earlier runs are flushed first, so that no run pays for another's writes.
measure() {
    local stats start end
    stats=$(mktemp)
    sync
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$stats" "$@" >/dev/null
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(cat "$stats")"
    rm -f "$stats"
}

# The median of the numbers on stdin, one a line (the lower middle one of an even count).
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# "MIN-MAX" of the numbers on stdin.
spread() { sort -n | awk 'NR == 1 { low = $1 } { high = $1 } END { print low "-" high }'; }

# field N RESULT...: field N of each "MILLISECONDS PEAK-KILOBYTES ..." result, one a line.
field() { printf '%s\n' "${@:2}" | cut -d' ' -f"$1"; }

# ratio A B: A / B to two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# mib KILOBYTES: the same in MiB to one decimal.
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
