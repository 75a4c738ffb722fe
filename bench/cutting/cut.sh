#!/usr/bin/env bash
# The cut against dd, side by side in one run: a 512 MiB stretch (marks 25 to 75) of a 1 GiB
# file whose pages are cached. Ours goes through the cut button's handler with the real file
# access (bench/cutting/cut_driver); dd copies the same bytes, once plainly and once with
# conv=fsync, since our write is flushed to the disk before it replaces the output. Runs
# alternate; each is timed from outside (process start to end) with its peak memory.
#   bench/cutting/cut.sh BUILD_DIR [RUNS] [WORK_DIR]
set -euo pipefail
driver=$(realpath "$1")/bench/cutting/cut_driver
runs=${2:-7}
work=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/quorvel-cut-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

source_file=$work/source.mp3
head -c 1G /dev/urandom >"$source_file"
cat "$source_file" >/dev/null
skip=$((256 << 20)) count=$((512 << 20))

# Prints "milliseconds peak-kilobytes" for one run of the command; its output goes to $work/out.
measure() {
    local stats=$work/stats start end
    rm -f "$work/out"
    sync
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$stats" "$@" >/dev/null
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000)) $(cat "$stats")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

dd_plain=(dd if="$source_file" of="$work/out" iflag=skip_bytes,count_bytes skip=$skip count=$count bs=1M status=none)
dd_fsync=("${dd_plain[@]}" conv=fsync)

"$driver" "$source_file" "$work/out" 25 75 >/dev/null
mv "$work/out" "$work/ours"
"${dd_plain[@]}"
cmp "$work/ours" "$work/out" && echo "same $count bytes from both"
rm -f "$work/ours"

ours=() plain=() synced=()
for ((i = 0; i < runs; i++)); do
    ours+=("$(measure "$driver" "$source_file" "$work/out" 25 75)")
    plain+=("$(measure "${dd_plain[@]}")")
    synced+=("$(measure "${dd_fsync[@]}")")
done
column() { printf '%s\n' "${@:2}" | cut -d' ' -f"$1" | median; }
ours_ms=$(column 1 "${ours[@]}") plain_ms=$(column 1 "${plain[@]}") synced_ms=$(column 1 "${synced[@]}")
ours_kb=$(column 2 "${ours[@]}") plain_kb=$(column 2 "${plain[@]}") synced_kb=$(column 2 "${synced[@]}")
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
echo "runs: $runs each, alternating; medians"
echo "time: quorvel ${ours_ms} ms, dd ${plain_ms} ms (ratio $(ratio "$ours_ms" "$plain_ms")), dd conv=fsync ${synced_ms} ms (ratio $(ratio "$ours_ms" "$synced_ms"))"
echo "peak memory: quorvel $((ours_kb / 1024)) MiB (stretch 512 MiB + $(((ours_kb / 1024) - 512)) MiB), dd $((plain_kb / 1024)) MiB, dd conv=fsync $((synced_kb / 1024)) MiB"
