#!/usr/bin/env bash
# What one `qel` process costs beside the request it makes: `qel get account ID` (signed,
# --no-tls) against the test ledger on loopback, timed as a whole process 20 times after a
# warm-up, beside a minimal program linked like qel that makes the same signed call with the
# generated stub and exits; prints both medians and their ratio. The target is at most 1.3.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir=${QEL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja > /dev/null
cmake --build "$build_dir" --target qel qel_bare_get_account qel_command_bench > /dev/null
"$build_dir/tests/bench/qel_command_bench"
