#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Optional, not part of CI: installs clang and libFuzzer (Debian 12) when
# missing, builds a fuzz target into build-fuzz/ and runs it for the seconds
# given (default 600) on one core, starting from a copy of its corpus:
#   scripts/fuzz.sh [SECONDS] [fuzz_reply|fuzz_logread|fuzz_alarmjournal|fuzz_calhistory|fuzz_alarmdefinitions]
# Findings land in build-fuzz/fuzz-run/ for the reply path, and in
# build-fuzz/fuzz-run-<what>/ for the others (logread, alarmjournal, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
target="${2:-fuzz_reply}"
case "$target" in
  fuzz_reply) corpus=fuzz/corpus run=build-fuzz/fuzz-run ;;
  fuzz_logread) corpus=fuzz/logcorpus run=build-fuzz/fuzz-run-logread ;;
  fuzz_alarmjournal) corpus=fuzz/journalcorpus run=build-fuzz/fuzz-run-alarmjournal ;;
  fuzz_calhistory) corpus=fuzz/historycorpus run=build-fuzz/fuzz-run-calhistory ;;
  fuzz_alarmdefinitions) corpus=fuzz/alarmscorpus run=build-fuzz/fuzz-run-alarmdefinitions ;;
  *) echo "no fuzz target $target" >&2; exit 2 ;;
esac

. scripts/ensure-packages.sh
ensure_packages clang clang-14 libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEV_FUZZ=ON >/dev/null
cmake --build build-fuzz -j1 --target "$target"

mkdir -p "$run/corpus" "$run/artifacts"
cp -n "$corpus"/* "$run/corpus/"
# AddressSanitizer keeps the call stack of every allocation, once per distinct
# stack, for good. Qt's libraries have no frame pointers, so the fast unwinder
# reads stack garbage beyond the second frame and nearly every allocation
# makes a new "stack": memory then grows without end (about half a million
# stacks in 20000 runs). Two frames still name the allocating code; for whole
# stacks replay a finding with ASAN_OPTIONS=fast_unwind_on_malloc=0.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}malloc_context_size=2"
build-fuzz/fuzz/"$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$run/artifacts/" "$run/corpus"
