// What one `qel` process costs beside the request it makes: `qel get account ID` (signed,
// --no-tls) against the test ledger on loopback, as a whole process (spawn, start-up, the call,
// printing, exit), next to qel_bare_get_account, which makes the same signed call with the
// generated stub and exits. One warm-up run each, then 20 runs each, taking turns so that the
// machine's load falls on both alike; prints both medians and their ratio.
// Run by hand (scripts/bench-command.sh), not by ctest.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/src/hex.h"
#include "sdk/src/account/account_id.h"
#include "signing/src/ed25519.h"
#include "tests/ledger/test_ledger.h"

extern char** environ;

namespace qel::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int k_runs = 20;

// Runs `argv` in `dir` with standard output to `out`; the wall time in microseconds, or a
// negative value when it did not exit with status 0.
double run_once(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                const std::filesystem::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const std::string home = "HOME=" + dir.string();
  char* env[] = {const_cast<char*>(home.c_str()), nullptr};
  const auto start = Clock::now();
  pid_t pid = 0;
  double elapsed = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) elapsed = us;
  }
  posix_spawn_file_actions_destroy(&actions);
  return elapsed;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

}  // namespace
}  // namespace qel::bench

int main() {
  using namespace qel;
  using namespace qel::bench;
  const auto dir =
      std::filesystem::temp_directory_path() / ("qel_command_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  test_support::TestLedger ledger;
  sdk::transaction::CreateLedgerAccount account;
  account.set_issuance(true);
  account.mutable_instrument()->set_code("USD");
  account.mutable_instrument()->set_decimal_places(2);
  const std::string id = *ledger.seed_account(account);
  const auto key = signing::Ed25519::new_key_pair_exportable().value();
  std::ofstream(dir / "key.der", std::ios::binary) << key.first;
  const std::string key_path = (dir / "key.der").string();

  const std::vector<std::string> qel = {QEL_BINARY, "-s",  ledger.address(), "--no-tls", "-k",
                                        key_path,   "get", "account",
                                        AccountId::try_from_be_slice(id)->to_string()};
  const std::vector<std::string> bare = {QEL_BARE_GET_ACCOUNT, ledger.address(), key_path,
                                         encode_hex(id)};
  // The warm-up runs, whose output is checked.
  const auto out = dir / "out.txt";
  int failed = 0;
  for (const auto* program : {&qel, &bare}) {
    if (run_once(*program, dir, out) < 0 || read_text(out).empty()) {
      std::fprintf(stderr, "error: %s did not print an account\n", (*program)[0].c_str());
      failed = 1;
    }
  }
  std::vector<double> qel_us, bare_us;
  for (int i = 0; i < k_runs && !failed; ++i) {
    qel_us.push_back(run_once(qel, dir, out));
    bare_us.push_back(run_once(bare, dir, out));
    if (qel_us.back() < 0 || bare_us.back() < 0) failed = 1;
  }
  std::filesystem::remove_all(dir);
  if (failed) return 1;
  const double q = median(qel_us), b = median(bare_us);
  std::printf("bare generated-stub call: median %.0f us over %d runs\n", b, k_runs);
  std::printf("qel get account:          median %.0f us over %d runs\n", q, k_runs);
  std::printf("ratio: %.2fx (target <= 1.3x)\n", q / b);
  return 0;
}
