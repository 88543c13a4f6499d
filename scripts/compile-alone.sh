#!/usr/bin/env bash
# Compiles each source of the libraries and of qel by itself, as the file-by-file build
# (-DQEL_UNITY_BUILD=OFF) does, with g++ and every warning an error, but stops after the checks
# (-fsyntax-only): a source that uses a name without including its header compiles inside a
# unity batch, where an earlier file of the batch included it, and fails here. No object is
# made, so this costs a fraction of that build. CI runs it; --all checks the tests' own sources
# too (test programs, servers, fakes, benchmarks), which about doubles the time. Configures
# build-files/ (QEL_BUILD_FILES_DIR).
#   scripts/compile-alone.sh [--all]
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -gt 1 || ($# -eq 1 && $1 != --all) ]]; then
  echo "usage: scripts/compile-alone.sh [--all]" >&2
  exit 2
fi
bash scripts/deps.sh
dir=${QEL_BUILD_FILES_DIR:-build-files}
cmake -S . -B "$dir" -G Ninja -DQEL_WERROR=ON -DQEL_UNITY_BUILD=OFF >/dev/null
# The schema's generated headers, which the sources include.
cmake --build "$dir" --target qel_protos_generated
root=$PWD
cd "$dir"
# Each compile of a source of ours (not a generated one) as ninja runs it, without the launcher
# (ccache keeps no syntax check), the dependency file and the object.
ninja -t commands | grep -F -- " -c $root/" | grep -vF -- " -c $root/$dir/" |
  if [[ $# -eq 0 ]]; then grep -vE -- " -c ${root//./\\.}/([^ ]+/)?(tests|bench)/"; else cat; fi |
  sed -E -e 's/^[^ ]*ccache //' -e 's/ -MD -MT [^ ]+ -MF [^ ]+//' \
    -e 's/ -o [^ ]+ -c / -fsyntax-only /' >compile-alone.commands
count=$(wc -l <compile-alone.commands)
if ((count == 0)); then
  echo "compile-alone.sh: no compile commands in $dir" >&2
  exit 1
fi
# A source that fails shows the compiler's errors, which name it, and xargs then fails.
xargs -P "$(nproc)" -d '\n' -I{} sh -c '{}' <compile-alone.commands
echo "compile-alone.sh: each of $count sources compiles by itself" >&2
