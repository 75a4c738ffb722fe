#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the MP3 framing fuzzer with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it for a bounded time from the test MP3 files.
#   run_fuzzer.sh BUILD_DIR SECONDS [LIBFUZZER_FLAG...]
# What the build and the fuzzer print goes to BUILD_DIR/fuzz.log; the screen shows one line:
# the inputs run, the seconds and the findings.
# The seeds are the test files in $QUORVEL_FIXTURES when it is set, otherwise the ones that
# make_fixtures.sh makes once in BUILD_DIR/fixtures. Inputs the fuzzer finds interesting stay
# in BUILD_DIR/corpus for later runs; an input that crashes, hangs (5 s) or exhausts memory
# (2 GiB) is saved in BUILD_DIR/findings and fails the run.
# Inputs are cut to 4 KiB: the framing code's searches take time in proportion to the bytes,
# and the first 4 KiB of the test files already hold what it parses: the tags' headers, the
# Xing frame and the first frames.
set -euo pipefail

if [[ $# -lt 2 ]]; then
    echo "usage: $0 BUILD_DIR SECONDS [LIBFUZZER_FLAG...]" >&2
    exit 2
fi
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

mkdir -p "$build"
log=$build/fuzz.log
if ! { { [[ -f "$build/CMakeCache.txt" ]] || CXX=clang++ cmake -S "$here" -B "$build"; } &&
       cmake --build "$build" -j"$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "The framing fuzzer could not be built" >&2
    exit 1
fi

# The seeds: the test MP3 files below 1 MiB (not the benchmarks' long file, nor the build
# files that share the fixtures folder).
fixtures=${QUORVEL_FIXTURES:-$build/fixtures}
if [[ -z "${QUORVEL_FIXTURES:-}" && ! -f "$build/fixtures/cbr_128k.mp3" ]]; then
    bash "$here/../../fixtures/make_fixtures.sh" "$build/fixtures"
fi
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds" "$build/corpus" "$build/findings"
find "$fixtures" -maxdepth 1 -name '*.mp3' -size -1024k -exec cp -t "$seeds" {} +
if [[ ! -f "$seeds/cbr_128k.mp3" ]]; then
    echo "No test MP3 files in $fixtures to seed the fuzzer with" >&2
    exit 1
fi
if [[ -n "$(ls -A "$build/findings")" ]]; then
    echo "Earlier findings are still in $build/findings: look at them and remove them first" >&2
    exit 1
fi

# A finding's stack is symbolized by LLVM's own symbolizer, of the same version as the compiler:
# clang++ and llvm-symbolizer are the release's own (packages clang and llvm).
symbolizer=$(command -v llvm-symbolizer || true)
# A small quarantine: each input allocates blocks of tens of KiB, which the default one turns
# into fresh pages every time, halving the executions a second.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=4}
status=0
ASAN_SYMBOLIZER_PATH=$symbolizer UBSAN_SYMBOLIZER_PATH=$symbolizer \
"$build/mp3_framing_fuzzer" "$build/corpus" "$seeds" \
    -dict="$here/mp3_framing.dict" -artifact_prefix="$build/findings/" \
    -max_len=4096 -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 "$@" \
    >>"$log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
findings=$(find "$build/findings" -type f | wc -l)
echo "   fuzzing: ${runs:-no} inputs run in $seconds s, $findings findings (log: $log)"
if [[ $status -ne 0 || $findings -ne 0 ]]; then
    tail -n 40 "$log" >&2
    echo "The framing fuzzer failed (exit status $status); its inputs are in $build/findings:" >&2
    ls -l "$build/findings" >&2
    echo "Run one again with: $build/mp3_framing_fuzzer FILE" >&2
    exit 1
fi
