#!/usr/bin/env bash
# Runs every libFuzzer target of a build (configured with -DQEL_FUZZ=ON) for a bounded time, two
# at a time, and reports per target the inputs run, the coverage reached and any crash.
#   scripts/fuzz.sh [build dir] [seconds per target] [target names...]
# New interesting inputs collect in <build>/fuzz/work/<name> (the seeds in fuzz/corpus stay as
# they are); a crashing input lands in <build>/fuzz/crashes/ and fails the run. To keep a crash
# as a regression seed, copy it into fuzz/corpus/<name>/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build-asan}
seconds=${2:-20}
shift $(($# < 2 ? $# : 2))
targets=("$@")
if ((${#targets[@]} == 0)); then
  for exe in "$build_dir"/fuzz/*_fuzz; do
    [[ -x $exe ]] && targets+=("$(basename "$exe" _fuzz)")
  done
fi
if ((${#targets[@]} == 0)); then
  echo "error: no fuzz targets in $build_dir/fuzz (configure with clang and -DQEL_FUZZ=ON)" >&2
  exit 1
fi

out="$build_dir/fuzz"
mkdir -p "$out/crashes" "$out/logs"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local name=$1
  mkdir -p "$out/work/$name"
  # -rss_limit_mb and -timeout turn runaway memory and hangs into findings as well.
  "$out/${name}_fuzz" "$out/work/$name" "fuzz/corpus/$name" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$out/crashes/$name-" \
    >"$out/logs/$name.log" 2>&1
}

# Two at a time: CI machines may have two cores only.
declare -A running=()  # pid -> target
failed=()
reap_one() {
  local finished status=0
  wait -n -p finished "${!running[@]}" || status=$?
  ((status == 0)) || failed+=("${running[$finished]}")
  unset "running[$finished]"
}
for name in "${targets[@]}"; do
  while ((${#running[@]} >= 2)); do reap_one; done
  run_one "$name" &
  running[$!]=$name
done
while ((${#running[@]} > 0)); do reap_one; done

printf '%-16s %12s %8s %8s %s\n' target executions cov ft result
for name in "${targets[@]}"; do
  log="$out/logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  status=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  result=ok
  if [[ " ${failed[*]} " == *" $name "* ]]; then result="FAILED (see $log)"; fi
  printf '%-16s %12s %8s %8s %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
((${#failed[@]} == 0))
