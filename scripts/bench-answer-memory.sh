#!/usr/bin/env bash
# The peak memory of `qel find accounts` when one gRPC answer of 400 MB arrives among 31 others at
# the 4 MiB bound, all in flight together: RUNS runs (5 by default) on the plain build.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir=${QEL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja > /dev/null
cmake --build "$build_dir" --target qel qel_answer_memory_bench
"$build_dir/tests/e2e/qel_answer_memory_bench" "${1:-5}"
