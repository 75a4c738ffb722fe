#!/bin/bash
# SPDX-License-Identifier: MIT
# The program started as on a machine with no sound card and no XDG_RUNTIME_DIR, offscreen,
# by a scripted user who plays a file twice: it prints nothing on stderr, and tells once that
# the preview is silent. With Qt's logging rules turning on quorvel.libraries, ALSA's and SDL's words reach stderr, which shows
# that the run did meet them.
# Usage: quiet_start_test.sh PROGRAM_WITH_SCRIPTED_USER FILE.mp3
set -u
program=$1
file=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# SDL's ALSA driver, on a device that does not exist whatever the machine has.
run() {
    env -u XDG_RUNTIME_DIR HOME="$work" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=alsa \
        AUDIODEV=quorvel_no_such_device "$@" "$program" "$file" >"$work/out" 2>"$work/err"
}

failed=0
fail() {
    echo "FAIL: $1"
    failed=1
}

run env -u QT_LOGGING_RULES || fail "the program ended with $?"
told='told: 没有可用的声音设备，预览将无声播放。'
[[ "$(cat "$work/out")" == "$told" ]] || { fail "what the program told, once:"; cat "$work/out"; }
[[ ! -s "$work/err" ]] || { fail "a quiet start printed on stderr:"; cat "$work/err"; }

run env QT_LOGGING_RULES=quorvel.libraries=true || fail "the program ended with $?"
grep -q '^ALSA lib' "$work/err" || fail "with quorvel.libraries on, ALSA's lines are missing"
grep -q '^no sound device: ' "$work/err" || fail "with quorvel.libraries on, SDL's reason is missing"

exit $failed
