// What a run holds when a gRPC answer far over the bound arrives, in three setups, each RUNS times:
// - alone: `qel get block-height` answered by one answer of 100 MB, then of 400 MB;
// - among others: `qel find accounts` reads k_max_in_flight (32) accounts at once from the test
//   ledger, all held until the 32 calls have arrived; one answer is padded to 400 MB and the 31
//   others to the 4 MiB bound;
// - compressed: `qel get block-height` answered by a bare HTTP/2 server with a message of about
//   0.5 MB that expands to 500,000,000 bytes, as gzip, then as deflate.
// Prints each run's exit status, error line and peak resident memory of the qel process, as GNU
// time reports it (package `time`), then each setup's range. Run by hand
// (scripts/bench-answer-memory.sh [RUNS [SETUP]]: only the setups whose name holds SETUP), not by
// ctest.

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protos/src/service_methods.h"
#include "sdk/src/qel_core_client/join_all.h"
#include "tests/e2e/ledger_fixture.h"
#include "tests/ledger/call_gate.h"
#include "tests/support/h2_test_server.h"

namespace qel {
namespace {

// Runs `args` `runs` times, each after `script` has set the ledger's faults, and prints each
// run and the range of the peaks.
void measure(test_support::LedgerSandbox& s, const char* setup, int runs,
             const std::function<void()>& script, const std::vector<std::string>& args) {
  std::vector<std::size_t> peaks;
  for (int run = 1; run <= runs; ++run) {
    s.ledger.faults().clear();
    script();
    const test_support::ChildResult result = s.sandbox.run_measured(args);
    std::string err = result.err;
    while (!err.empty() && err.back() == '\n') err.pop_back();
    std::printf("%s, run %d: status %d, peak RSS %zu KiB (%.0f MB), %s\n", setup, run,
                result.status, result.peak_rss_kib, result.peak_rss_kib * 1024.0 / 1e6,
                err.c_str());
    std::fflush(stdout);
    peaks.push_back(result.peak_rss_kib);
  }
  if (!peaks.empty()) {
    const auto [low, high] = std::minmax_element(peaks.begin(), peaks.end());
    std::printf("%s: peak RSS over %d runs %.0f to %.0f MB (%.0f to %.0f MiB)\n", setup, runs,
                *low * 1024.0 / 1e6, *high * 1024.0 / 1e6, *low / 1024.0, *high / 1024.0);
  }
}

}  // namespace
}  // namespace qel

int main(int argc, char** argv) {
  using namespace qel;
  if (!std::filesystem::exists("/usr/bin/time")) {
    std::fprintf(stderr, "GNU time is missing (package `time`)\n");
    return 1;
  }
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::string only = argc > 2 ? argv[2] : "";
  const auto is_chosen = [&](const std::string& setup) {
    return setup.find(only) != std::string::npos;
  };
  test_support::LedgerSandbox s;
  for (const char* encoding : {"gzip", "deflate"}) {
    const std::string setup = std::string(encoding) + ", 500 MB expanded";
    if (!is_chosen(setup)) continue;
    test_support::H2Answer answer = test_support::H2Answer::with_head(
        200, {{"content-type", "application/grpc"}, {"grpc-encoding", encoding}},
        test_support::compressed_grpc_message_of_zeros(500'000'000, encoding));
    answer.trailers = {{"grpc-status", "0"}};
    test_support::H2TestServer server(test_support::answer_always(answer));
    measure(s, setup.c_str(), runs, [] {},
            {"-s", server.authority(), "--no-tls", "-k", "key.der", "get", "block-height"});
  }
  const std::size_t wide = k_max_in_flight;
  if (!test_support::seed_listed_accounts(s.ledger, wide)) {
    std::fprintf(stderr, "the ledger refused the seeding\n");
    return 1;
  }

  const std::string chain_info(protos::k_query_get_chain_info.path);
  for (const std::size_t size : {std::size_t{100'000'000}, std::size_t{400'000'000}}) {
    const std::string setup = "alone, " + std::to_string(size / 1'000'000) + " MB";
    if (!is_chosen(setup)) continue;
    measure(s, setup.c_str(), runs,
            [&] { s.ledger.faults().add(chain_info, test_support::padded_to(size)); },
            s.grpc({"get", "block-height"}));
  }

  const std::string indexed_account(protos::k_query_get_indexed_account.path);
  if (!is_chosen("400 MB among 31 at the bound")) return 0;
  measure(
      s, "400 MB among 31 at the bound", runs,
      [&] {
        auto gate = std::make_shared<test_support::CallGate>(wide);
        // The first call to arrive gets the answer far over the bound.
        s.ledger.faults().add(indexed_account, test_support::padded_to(400'000'000, gate));
        s.ledger.faults().add(indexed_account, test_support::padded_to(std::size_t{4} << 20, gate),
                              static_cast<int>(wide) - 1);
      },
      s.grpc({"find", "accounts", "-n", "wide"}));
  return 0;
}
