#!/usr/bin/env bash
# Compiles by itself each source of the libraries and of qel that a unity batch could hide a
# fault in, as the file-by-file build (-DQEL_UNITY_BUILD=OFF) would, with g++ and every warning
# an error, but stops after the checks (-fsyntax-only): a source that uses a name without
# including its header compiles inside a unity batch, where an earlier file of the batch included
# it, and fails here. Those are the sources after the first of each batch: the first one, and any
# source left out of the batches, is compiled by itself in the unity build already, with the same
# flags. No object is made, so this costs a fraction of that build. CI runs it after the unity
# build; --all checks the tests' own sources too (test programs, servers, fakes, benchmarks),
# which about doubles the time. Configures build-alone/ (QEL_BUILD_ALONE_DIR) for its batches.
#   scripts/compile-alone.sh [--all]
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -gt 1 || ($# -eq 1 && $1 != --all) ]]; then
  echo "usage: scripts/compile-alone.sh [--all]" >&2
  exit 2
fi
bash scripts/deps.sh
dir=${QEL_BUILD_ALONE_DIR:-build-alone}
# The same configuration as the build that scripts/test.sh makes, batches included.
cmake -S . -B "$dir" -G Ninja -DQEL_WERROR=ON -DQEL_UNITY_BUILD=ON >/dev/null
# The schema's generated headers, which the sources include.
cmake --build "$dir" --target qel_protos_generated
root=$PWD
cd "$dir"
# Each batch's compile as ninja runs it, without the launcher (ccache keeps no syntax check), the
# dependency file and the object, then once for each of its sources after the first, which
# the batch file includes in order (CMake writes one `#include "<source>"` line for each).
ninja -t commands | awk '$NF ~ /\/Unity\/unity_[0-9]+_cxx\.cxx$/ && $(NF - 1) == "-c"' |
  while IFS= read -r command; do
    batch=${command##* -c }
    flags=$(sed -E -e 's/^[^ ]*ccache //' -e 's/ -MD -MT [^ ]+ -MF [^ ]+//' \
      -e 's/ -o [^ ]+ -c [^ ]+$//' <<<"$command")
    sed -nE 's/^#include "(.+)"$/\1/p' "$batch" | tail -n +2 |
      while IFS= read -r source; do
        printf '%s -fsyntax-only %s\n' "$flags" "$source"
      done
  done |
  # Not the generated sources; not the tests' own unless --all.
  awk -v root="$root/" -v generated="$root/$dir/" -v all=$# '
    index($NF, generated) == 1 { next }
    !all && ("/" substr($NF, length(root) + 1)) ~ /\/(tests|bench)\// { next }
    { print }' >compile-alone.commands
count=$(wc -l <compile-alone.commands)
if ((count == 0)); then
  echo "compile-alone.sh: no source shares a batch in $dir" >&2
  exit 1
fi
# A source that fails shows the compiler's errors, which name it, and xargs then fails.
xargs -P "$(nproc)" -d '\n' -I{} sh -c '{}' <compile-alone.commands
echo "compile-alone.sh: each of the $count sources that share a batch compiles by itself" >&2
