#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   scripts/test.sh              g++ build in build/ (QEL_BUILD_DIR), every test
#   scripts/test.sh --asan       clang build in build-asan/: every test under AddressSanitizer and
#                                UndefinedBehaviorSanitizer, then each fuzz target for
#                                QEL_FUZZ_SECONDS (10) seconds
#   scripts/test.sh --tsan       clang build in build-tsan/: the threaded tests under
#                                ThreadSanitizer
#   scripts/test.sh --sanitize   both of the above
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
# Let ccache reuse objects across checkouts in other folders (CI clones afresh each run). In
# depend mode it hashes the headers the compiler lists instead of running the preprocessor once
# more for every object it does not have, which a cold cache (CI's) pays for each of them.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
jobs=$(nproc)
# Where the time goes, for the CI budget.
mark() { echo "test.sh: $1 at $((SECONDS / 60))m$((SECONDS % 60))s" >&2; }

mode=${1:-}
if [[ -n $mode && $mode != --sanitize && $mode != --asan && $mode != --tsan ]]; then
  echo "usage: scripts/test.sh [--asan | --tsan | --sanitize]" >&2
  exit 2
fi

if [[ -z $mode ]]; then
  build_dir=${QEL_BUILD_DIR:-build}
  cmake -S . -B "$build_dir" -G Ninja -DQEL_WERROR=ON
  cmake --build "$build_dir"
  mark "built"
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
  exit 0
fi

# Every CI build fails on a warning of our own code, whatever its build type.
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQEL_WERROR=ON)
# clang 14's LeakSanitizer, watching __tls_get_addr, can record a block of dynamic TLS with a
# bogus range under glibc 2.36 and then crash in its own scan once a test has passed ("Tracer
# caught signal 11"): it does not watch it, so the dynamic TLS of libraries opened with dlopen
# (libcurl) is not scanned for roots.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/cmake/tsan.supp"

if [[ $mode == --sanitize || $mode == --asan ]]; then
  # Every test, and the fuzz targets over their seeds and then on their own, under ASan and UBSan.
  # --asan (CI's) instruments the code under test and compiles the tests' own code plain, which
  # keeps CI within its time; --sanitize instruments everything.
  test_code=$([[ $mode == --asan ]] && echo OFF || echo ON)
  cmake -S . -B build-asan -G Ninja "${clang[@]}" -DQEL_SANITIZE=address,undefined -DQEL_FUZZ=ON \
    -DQEL_SANITIZE_TEST_CODE="$test_code"
  cmake --build build-asan
  mark "ASan+UBSan build"
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
  mark "ASan+UBSan tests"
  bash scripts/fuzz.sh build-asan "${QEL_FUZZ_SECONDS:-10}"
  mark "fuzz runs"
  if [[ $mode == --asan ]]; then exit 0; fi
fi

# The tests that run threads, streams and observations, under TSan.
threaded='^(ListAccounts|TransferEnhancement|GrpcCompositeReadsTest|GrpcObservationsTest|'
threaded+='GrpcObservationEnd|HttpObservationsTest|WsClientTest|ObservationsTest|'
threaded+='ObservationLifetime|KeepAlive|CallGate|Faults|ServiceStubs|DynSignerWrapperTest|'
threaded+='VaultTransitTest|GeneratorTest|DescriptorSet)\.'
cmake -S . -B build-tsan -G Ninja "${clang[@]}" -DQEL_SANITIZE=thread
cmake --build build-tsan --target qel_sdk_tests qel_test_ledger_tests qel_signing_tests \
  qel_libxid_tests qel_protos_tests
mark "TSan build"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R "$threaded"
