#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds Quorvel and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display found: Quorvel is a desktop program; run it on a desktop, or under a virtual one: xvfb-run tools/run.sh (package xvfb)" >&2
    exit 1
fi

tools/install-deps.sh
cmake -S . -B build/program -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DQUORVEL_BENCHMARKS=OFF >/dev/null
cmake --build build/program --target quorvel -j"$(nproc)"
exec build/program/window/quorvel
