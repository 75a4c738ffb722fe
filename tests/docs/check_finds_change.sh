#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pictures' check against pictures made afresh passes, and fails, naming the picture,
# once one of them shows another state of the window.
#   check_finds_change.sh DOCS_SCREENSHOTS SOURCE_MP3
set -euo pipefail
program=$1
song=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT

"$program" write "$folder" "$song"
"$program" check "$folder" "$song" || { echo "FAIL: pictures just made do not pass the check" >&2; exit 1; }

cp "$folder/job-source-chosen.png" "$folder/job-loop-playing.png"
if "$program" check "$folder" "$song" 2>"$folder/check.log"; then
    echo "FAIL: the check passed a picture of another state" >&2
    exit 1
fi
grep -q 'job-loop-playing.png: [0-9]* pixels differ' "$folder/check.log" ||
    { cat "$folder/check.log" >&2; echo "FAIL: the check did not name the changed picture" >&2; exit 1; }
if grep -q -e 'job-source-chosen.png' -e 'job-cut-done.png' -e 'screenshot.png' "$folder/check.log"; then
    cat "$folder/check.log" >&2
    echo "FAIL: the check named pictures that did not change" >&2
    exit 1
fi
