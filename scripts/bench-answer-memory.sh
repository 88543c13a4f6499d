#!/usr/bin/env bash
# The peak memory of a run that meets a gRPC answer far over the bound: `qel get block-height`
# answered by one answer of 100 MB or 400 MB alone, and `qel find accounts` when one answer of
# 400 MB arrives among 31 others at the 4 MiB bound, all in flight together, and
# `qel get block-height` answered by a compressed message of 0.5 MB that expands to 500 MB (gzip,
# deflate). RUNS runs of each (5 by default) on the plain build; SETUP picks the setups whose
# name holds it.
#   scripts/bench-answer-memory.sh [RUNS [SETUP]]
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir=${QEL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja > /dev/null
cmake --build "$build_dir" --target qel qel_answer_memory_bench
"$build_dir/tests/e2e/qel_answer_memory_bench" "${1:-5}" "${2:-}"
