#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Quorvel and starts it. The compiler's output goes to
# build/logs/program-build.log; the screen shows one line per step.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/logged.sh

# Exit 2, as quorvel itself exits where it finds no display.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display found: Quorvel is a desktop program; run it on a desktop, or under a virtual one: xvfb-run tools/run.sh (package xvfb)" >&2
    exit 2
fi

tools/install-deps.sh
log=build/logs/program-build.log
echo "== building build/program (log: $log)"
logged "$log" "building build/program" bash -c '
    cmake -S . -B build/program -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DQUORVEL_BENCHMARKS=OFF &&
    cmake --build build/program --target quorvel -j"$(nproc)"'
exec build/program/window/quorvel
