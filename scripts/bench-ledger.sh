#!/usr/bin/env bash
# What one request costs the test ledger at 0 and at 100,000 documents, in one run: document
# transactions, gets and first pages, each with the ratio of the large store to the empty one.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir=${QEL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja > /dev/null
cmake --build "$build_dir" --target qel_ledger_bench
"$build_dir/tests/bench/qel_ledger_bench"
