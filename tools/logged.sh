# SPDX-License-Identifier: MIT
# Sourced by the other tools: runs a step with its output in a log file, so that the screen
# shows one line per step.
#   logged LOG WHAT COMMAND...   runs COMMAND with its output in LOG; when it fails, shows the
#                                log's end and stops the tool with a line that names WHAT
logged() {
    local log=$1 what=$2
    shift 2
    mkdir -p "$(dirname "$log")"
    if ! "$@" >"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "FAILED: $what; the whole output is in $log" >&2
        exit 1
    fi
}
