#!/usr/bin/env bash
# What `qel run` costs beside its requests, against the test ledger on loopback, in one run:
# a batch file of 10,000 gets next to the same reads made with the generated stub over one
# channel, and migration files of 1,000, 10,000 and 100,000 creates, sent and with --dry-run,
# with their operations per second and the peak resident memory of the qel process.
#
#   scripts/bench-batch.sh             everything
#   scripts/bench-batch.sh migration   the migrations only
#   scripts/bench-batch.sh http-migration [QEL]
#       a migration of 10,000 creates over --http with TLS, sent whole and halved around 100
#       stored documents (a transaction each time), three times, timing QEL (another build of
#       qel, for a before and after; default: this build's)
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
build_dir=${QEL_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja > /dev/null
cmake --build "$build_dir" --target qel qel_batch_bench
"$build_dir/tests/bench/qel_batch_bench" "$@"
