#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
#   scripts/test.sh              g++ build in build/ (QEL_BUILD_DIR), every test
#   scripts/test.sh --sanitize   clang builds: every test under AddressSanitizer and
#                                UndefinedBehaviorSanitizer in build-asan/, each fuzz target for
#                                QEL_FUZZ_SECONDS (15) seconds, then the threaded tests under
#                                ThreadSanitizer in build-tsan/
#   scripts/test.sh --tsan       only the ThreadSanitizer part
#   scripts/test.sh --asan-libraries
#                                CI's share of the ASan+UBSan part: the libraries below the
#                                command families, their tests and their parsers' fuzz targets
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
# Let ccache reuse objects across checkouts in other folders (CI clones afresh each run).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
jobs=$(nproc)
# Where the time goes, for the CI budget.
mark() { echo "test.sh: $1 at $((SECONDS / 60))m$((SECONDS % 60))s" >&2; }

mode=${1:-}
if [[ -n $mode && $mode != --sanitize && $mode != --tsan && $mode != --asan-libraries ]]; then
  echo "usage: scripts/test.sh [--sanitize | --tsan | --asan-libraries]" >&2
  exit 2
fi

if [[ -z $mode ]]; then
  build_dir=${QEL_BUILD_DIR:-build}
  cmake -S . -B "$build_dir" -G Ninja
  cmake --build "$build_dir"
  mark "built"
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
  exit 0
fi

clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/cmake/tsan.supp"

if [[ $mode == --sanitize ]]; then
  # Every test, and the fuzz targets over their seeds, under ASan and UBSan.
  cmake -S . -B build-asan -G Ninja "${clang[@]}" -DQEL_SANITIZE=address,undefined -DQEL_FUZZ=ON
  cmake --build build-asan
  mark "ASan+UBSan build"
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
  mark "ASan+UBSan tests"
  bash scripts/fuzz.sh build-asan "${QEL_FUZZ_SECONDS:-15}"
  mark "fuzz runs"
fi

if [[ $mode == --asan-libraries ]]; then
  # The command families and the end-to-end tests take as long again under ASan; CI leaves them
  # to the whole run above.
  libraries=(qel_codecs_tests qel_curl_support_tests qel_libxid_tests qel_permissions_tests
    qel_protos_tests qel_signing_tests qel_sdk_tests qel_test_ledger_tests qel_cli_collections_tests)
  fuzzed=(account_id text_codecs yaml_record key_document wire_answer vault_answer token_response
    cli_config permission rule_list explorer_answer ws_message)
  cmake -S . -B build-asan -G Ninja "${clang[@]}" -DQEL_SANITIZE=address,undefined -DQEL_FUZZ=ON
  cmake --build build-asan --target "${libraries[@]}" "${fuzzed[@]/%/_fuzz}"
  mark "ASan+UBSan build of the libraries"
  not_built='_NOT_BUILT$|^qel_links_statically$|^fuzz_corpus\.(command_file|balance_input|sign_in_answer)$'
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -E "$not_built"
  mark "ASan+UBSan tests of the libraries"
  bash scripts/fuzz.sh build-asan "${QEL_FUZZ_SECONDS:-10}" "${fuzzed[@]}"
  mark "fuzz runs"
  exit 0
fi

# The tests that run threads, streams and observations, under TSan.
threaded='^(ListAccounts|TransferEnhancement|GrpcCompositeReadsTest|GrpcObservationsTest|'
threaded+='GrpcObservationEnd|HttpObservationsTest|WsClientTest|ObservationsTest|'
threaded+='ObservationLifetime|KeepAlive|Faults|ServiceStubs|DynSignerWrapperTest|'
threaded+='VaultTransitTest|GeneratorTest|DescriptorSet)\.'
cmake -S . -B build-tsan -G Ninja "${clang[@]}" -DQEL_SANITIZE=thread
cmake --build build-tsan --target qel_sdk_tests qel_test_ledger_tests qel_signing_tests \
  qel_libxid_tests qel_protos_tests
mark "TSan build"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -R "$threaded"
