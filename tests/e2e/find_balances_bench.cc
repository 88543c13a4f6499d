// What `qel find balances` costs over the reads it makes: the built `qel`, fed N account ids as
// CSV on standard input, against the test ledger on loopback, beside the same N reads made with
// the generated stub over one channel (each request signed, as the ledger demands). Prints the
// wall times, their ratio, and the peak memory of the `qel` process at 1,000 and 10,000 ids.
// Run by hand (scripts/bench-find-balances.sh), not by ctest.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <grpcpp/create_channel.h>

#include "sdk/api.grpc.pb.h"
#include "sdk/src/account/account_id.h"
#include "codecs/src/hex.h"
#include "signing/src/ed25519.h"
#include "signing/src/key_pair.h"
#include "tests/ledger/test_ledger.h"

extern char** environ;

namespace qel::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Measured {
  double seconds = 0;
  long peak_kib = 0;
  int status = -1;
};

// Leaf accounts with balances, under a root of index 1 (index 0 is no valid account id).
std::vector<std::string> seed_accounts(test_support::TestLedger& ledger, std::size_t count) {
  sdk::transaction::CreateLedgerAccount account;
  account.set_issuance(true);
  account.mutable_instrument()->set_code("USD");
  account.mutable_instrument()->set_decimal_places(2);
  (void)ledger.seed_account(account);
  const std::string root = *ledger.seed_account(account);
  account.set_issuance(false);
  account.set_parent_id(root);
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < count; ++i) {
    ids.push_back(*ledger.seed_account(account));
    ledger.seed_balance(ids.back(), 100 + i);
  }
  return ids;
}

// Runs `qel` with `args`, standard input from `input`, standard output to `output`.
Measured run_qel(const std::string& qel, const std::vector<std::string>& args,
                 const std::filesystem::path& input, const std::filesystem::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<char*> argv{const_cast<char*>(qel.c_str())};
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Measured m;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, qel.c_str(), &actions, nullptr, argv.data(), environ) != 0) return m;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  m.peak_kib = usage.ru_maxrss;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return m;
}

// The same reads with the generated stub: one channel, one signed envelope per id.
Measured bare_reads(const test_support::TestLedger& ledger, const signing::DynSignerWrapper& signer,
                    const std::vector<std::string>& ids) {
  Measured m;
  const auto start = Clock::now();
  auto channel = grpc::CreateChannel(ledger.address(), grpc::InsecureChannelCredentials());
  auto stub = sdk::QelQueryService::NewStub(channel);
  std::uint64_t total = 0;
  for (const std::string& id : ids) {
    sdk::transaction::GetAccountRequest request;
    request.set_id(id);
    auto signed_request = signer.sign_request(request);
    if (!signed_request) return m;
    const sdk::RequestEnvelope envelope = signing::to_request_envelope(std::move(*signed_request));
    grpc::ClientContext context;
    sdk::transaction::IndexedAccount answer;
    if (!stub->GetIndexedAccount(&context, envelope, &answer).ok()) return m;
    total += answer.balance();
  }
  m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  m.status = total > 0 ? 0 : 1;
  return m;
}

std::size_t lines_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::size_t count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

}  // namespace
}  // namespace qel::bench

int main(int argc, char** argv) {
  using namespace qel;
  using namespace qel::bench;
  const std::string qel = argc > 1 ? argv[1] : QEL_BINARY;
  const auto dir = std::filesystem::temp_directory_path() / ("qel_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  test_support::TestLedger ledger(test_support::TestLedgerOptions{.replay_protection = false});
  const std::vector<std::string> ids = seed_accounts(ledger, 10000);
  auto key = signing::Ed25519::new_key_pair_exportable().value();
  std::ofstream(dir / "key.der", std::ios::binary) << key.first;
  const auto signer = signing::wrap_signer(
      signing::KeyPair(signing::Ed25519::from_pkcs8(key.first).value()));

  const std::vector<std::string> common = {"-s", ledger.address(), "--no-tls", "-k",
                                           (dir / "key.der").string(), "find", "balances"};
  std::printf("%-28s %10s %10s %12s\n", "run", "ids", "seconds", "peak KiB");
  for (std::size_t count : {std::size_t{1000}, std::size_t{10000}}) {
    const std::vector<std::string> some(ids.begin(), ids.begin() + static_cast<long>(count));
    std::ofstream csv(dir / "ids.csv");
    csv << "id\n";
    for (const auto& id : some) csv << encode_hex(id) << "\n";
    csv.close();
    const Measured found = run_qel(qel, common, dir / "ids.csv", dir / "out.csv");
    const std::size_t rows = lines_of(dir / "out.csv");
    std::printf("%-28s %10zu %10.3f %12ld%s\n", "qel find balances (csv)", count, found.seconds,
                found.peak_kib, found.status == 0 && rows == count + 1 ? "" : "  FAILED");
    const Measured bare = bare_reads(ledger, signer, some);
    std::printf("%-28s %10zu %10.3f %12s%s\n", "generated stub, one channel", count, bare.seconds,
                "-", bare.status == 0 ? "" : "  FAILED");
    std::printf("%-28s %10zu %10.2fx\n", "ratio", count, found.seconds / bare.seconds);

    // JSON is read whole: its memory is expected to grow with the input.
    std::ofstream json(dir / "ids.json");
    json << "[";
    for (std::size_t i = 0; i < some.size(); ++i) {
      json << (i ? ",\n" : "\n") << "{\"id\": \"" << encode_hex(some[i]) << "\"}";
    }
    json << "]\n";
    json.close();
    std::vector<std::string> as_json = common;
    as_json.insert(as_json.end(), {"-f", "json"});
    const Measured whole = run_qel(qel, as_json, dir / "ids.json", dir / "out.json");
    std::printf("%-28s %10zu %10.3f %12ld%s\n", "qel find balances (json)", count, whole.seconds,
                whole.peak_kib, whole.status == 0 ? "" : "  FAILED");
  }
  std::filesystem::remove_all(dir);
  return 0;
}
