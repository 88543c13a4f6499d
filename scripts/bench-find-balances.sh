#!/usr/bin/env bash
# `qel find balances` over 1,000 and 10,000 account ids piped in as CSV, against the test ledger
# on loopback, beside the same reads made with the generated stub over one channel: wall times,
# their ratio and the peak memory of the qel process (JSON input alongside, which is read whole).
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir=${QEL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja > /dev/null
cmake --build "$build_dir" --target qel qel_find_balances_bench
"$build_dir/tests/e2e/qel_find_balances_bench" "$build_dir/qel_cli/qel"
