// What a command file costs beside the requests it makes, against the test ledger on loopback:
//
//   batch      `qel run FILE batch` with 10,000 get-account commands, and with 10,000 find-banks
//              commands, each next to the same 10,000 reads made with the generated stub over
//              one channel (each request signed, as a read must be; and once more with one
//              envelope signed beforehand)
//   migration  `qel run FILE migration` with 1,000, 10,000 and 100,000 account-metadata
//              creates, sent and then with --dry-run: the operations per second, and the peak
//              resident memory of the qel process next to the file's size and to an empty
//              file's run
//
// Each qel run is a child process; its peak resident memory is the kernel's count at its end,
// as GNU time reports it (package `time`) when it is installed.
// Run by hand (scripts/bench-batch.sh), not by ctest.

#include <grpcpp/create_channel.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "protos/src/codec.h"
#include "protos/src/insert.h"
#include "sdk/api.grpc.pb.h"
#include "sdk/model/model.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/builders/page_builder.h"
#include "codecs/src/base64.h"
#include "codecs/src/uuid.h"
#include "signing/src/dyn_signer.h"
#include "signing/src/ed25519.h"
#include "signing/src/key_pair.h"
#include "signing/src/signed_request.h"
#include "tests/e2e/qel_run.h"
#include "tests/ledger/test_ledger.h"
#include "tests/support/test_certificates.h"

namespace qel::bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double seconds(std::chrono::milliseconds elapsed) { return elapsed.count() / 1000.0; }

// The ledger, one issuance account, and a key the runs sign with.
struct Setup {
  Setup() {
    sdk::transaction::CreateLedgerAccount account;
    account.set_issuance(true);
    account.mutable_instrument()->set_code("USD");
    account.mutable_instrument()->set_decimal_places(2);
    account_id = *ledger.seed_account(account);
    sdk::model::Bank bank;
    bank.set_id(std::string(16, '\x06'));
    bank.set_short_name("QB");
    bank.set_display_name("Quill Bank");
    sdk::DocumentOperations documents;
    *documents.add_operations() = protos::insert(bank);
    ledger.seed_documents(documents);
    auto key = signing::Ed25519::new_key_pair_exportable();
    key_der = key->first;
    sandbox.write("key.der", key_der);
    signer.emplace(std::make_shared<const signing::KeyPair>(
        *signing::KeyPair::from_str(encode_base64(key_der))));
  }

  test_support::ChildResult run_qel(const std::string& file, const std::string& mode,
                               bool dry_run = false) const {
    std::vector<std::string> args{"-s", ledger.address(), "--no-tls", "-k", "key.der", "run",
                                  file};
    if (dry_run) args.push_back("--dry-run");
    args.push_back(mode);
    return run_measured(args);
  }

  test_support::ChildResult run_measured(const std::vector<std::string>& args) const {
    return sandbox.run_measured(args);
  }

  test_support::TestLedger ledger;
  std::string account_id;
  std::string key_der;
  std::optional<signing::DynSignerWrapper> signer;
  test_support::QelSandbox sandbox;
};

std::string account_hex(const std::string& bytes) {
  return AccountId::try_from_be_slice(bytes)->to_string();
}

// One read of a batch file, made with the generated stub: the request and the stub's call.
template <class Request, class Answer>
struct BareRead {
  Request request;
  grpc::Status (sdk::QelQueryService::Stub::*call)(grpc::ClientContext*,
                                                   const sdk::RequestEnvelope&, Answer*);
};

// The reads of the batch file, made with the generated stub over one channel.
template <class Request, class Answer>
double bare_reads(const Setup& setup, const BareRead<Request, Answer>& bare, int count,
                  bool sign_each) {
  auto channel = grpc::CreateChannel(setup.ledger.address(), grpc::InsecureChannelCredentials());
  auto stub = sdk::QelQueryService::NewStub(channel);
  const auto envelope_of = [&] {
    return signing::to_request_envelope(std::move(*setup.signer->sign_request(bare.request)));
  };
  const sdk::RequestEnvelope presigned = envelope_of();
  const auto read = [&] {
    grpc::ClientContext context;
    Answer answer;
    return ((*stub).*bare.call)(&context, sign_each ? envelope_of() : presigned, &answer).ok();
  };
  if (!read()) std::fprintf(stderr, "the ledger did not answer the bare read\n");
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    if (!read()) std::fprintf(stderr, "bare read %d failed\n", i);
  }
  return seconds_since(start);
}

// `count` copies of `command` run as a batch file, next to the bare reads.
template <class Request, class Answer>
void bench_batch(const Setup& setup, const std::string& what, const std::string& command,
                 const BareRead<Request, Answer>& bare, int count) {
  std::string file;
  for (int i = 0; i < count; ++i) file += command;
  setup.sandbox.write("batch.yaml", file);
  const test_support::ChildResult run = setup.run_qel("batch.yaml", "batch");
  if (run.status != 0) {
    std::printf("batch of %s: qel failed with status %d: %s\n", what.c_str(), run.status,
                run.err.c_str());
    return;
  }
  const double bare_signed = bare_reads(setup, bare, count, true);
  const double bare_presigned = bare_reads(setup, bare, count, false);
  std::printf("batch of %d %s: qel %.3f s (%zu bytes printed, peak RSS %zu KiB)\n", count,
              what.c_str(), seconds(run.elapsed), run.out.size(), run.peak_rss_kib);
  std::printf("  bare stub, signed each: %.3f s  ratio qel/bare %.2f\n", bare_signed,
              seconds(run.elapsed) / bare_signed);
  std::printf("  bare stub, presigned:   %.3f s  ratio qel/bare %.2f\n", bare_presigned,
              seconds(run.elapsed) / bare_presigned);
}

void bench_batches(const Setup& setup, int count) {
  sdk::transaction::GetAccountRequest get_account;
  get_account.set_id(setup.account_id);
  bench_batch(setup, "gets",
              "- cmd: {account: {id: '" + account_hex(setup.account_id) + "', format: Json}}\n",
              BareRead<sdk::transaction::GetAccountRequest, sdk::transaction::IndexedAccount>{
                  get_account, &sdk::QelQueryService::Stub::GetIndexedAccount},
              count);
  bench_batch(
      setup, "finds", "- cmd: {banks: {format: Json}}\n",
      BareRead<sdk::ListBanksRequest, sdk::ListBanksResponse>{
          to_list_banks_request(PageBuilder<NoFilter>()), &sdk::QelQueryService::Stub::ListBanks},
      count);
}

void bench_migration(const Setup& setup, int count, bool dry_run) {
  std::string file;
  for (int i = 0; i < count; ++i) {
    file += "- create: {accountMetadata: {name: 'bench " + std::to_string(i) + "'}}\n";
  }
  const std::string name = "migration-" + std::to_string(count) + ".yaml";
  setup.sandbox.write(name, file);
  const test_support::ChildResult run = setup.run_qel(name, "migration", dry_run);
  const char* what = dry_run ? "migration --dry-run" : "migration";
  if (run.status != 0) {
    std::printf("%s: qel failed with status %d: %s\n", what, run.status, run.err.c_str());
    return;
  }
  std::printf("%-19s of %6d creates: %7.3f s, %7.0f operations/s, %5.2f us/operation, file %5zu "
              "KiB, peak RSS %6zu KiB (%.1f MiB)\n",
              what, count, seconds(run.elapsed), count / seconds(run.elapsed),
              seconds(run.elapsed) * 1e6 / count, file.size() / 1024, run.peak_rss_kib,
              run.peak_rss_kib / 1024.0);
}

}  // namespace
}  // namespace qel::bench

namespace qel::bench {
namespace {

// A migration of `count` creates over --http with TLS, `label`led: sent whole (one request), and
// with every `every`-th document stored beforehand, so that the run halves its chunks around
// each of them (many requests, each a transaction). `qel` is the binary to time (another build
// of it, for a before and after). Prints the seconds and the requests of each run.
void bench_http_migration(const std::string& qel, int count, int every, int round) {
  const test_support::TestCertificates certificates = test_support::make_test_certificates();
  test_support::TestLedgerOptions options;
  options.http_port = 0;
  options.http_tls =
      test_support::TlsIdentity{certificates.server_cert_pem, certificates.server_key_pem};
  test_support::TestLedger ledger(options);
  test_support::QelSandbox sandbox;
  sandbox.write("ca.pem", certificates.ca_pem);
  auto key = signing::Ed25519::new_key_pair_exportable();
  sandbox.write("key.der", key->first);
  const auto id_of = [&](int kind, int i) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8%03x-%012x", kind, i);
    return std::string(text);
  };
  for (const bool halved : {false, true}) {
    const int kind = round * 2 + (halved ? 1 : 0);
    std::string file;
    sdk::DocumentOperations existing;
    for (int i = 0; i < count; ++i) {
      file += "- create: {accountMetadata: {id: " + id_of(kind, i) + ", name: 'bench " +
              std::to_string(i) + "'}}\n";
      if (halved && i % every == every / 2) {
        sdk::model::AccountMetadata metadata;
        const Uuid uuid = *parse_uuid(id_of(kind, i));
        metadata.set_id(std::string(uuid.begin(), uuid.end()));
        metadata.set_name("stored before");
        *existing.add_operations() = protos::insert(metadata);
      }
    }
    if (halved) ledger.seed_documents(existing);
    sandbox.write("migration.yaml", file);
    const std::size_t before = ledger.calls().size();
    const test_support::ChildResult run = sandbox.run_program(
        qel, {"--http", "-s", ledger.http_authority(), "--ca-cert", "ca.pem", "-k", "key.der",
              "run", "migration.yaml", "migration"});
    const std::size_t requests = ledger.calls().size() - before;
    if (run.status != 0) {
      std::printf("http migration: qel failed with status %d: %s\n", run.status, run.err.c_str());
      return;
    }
    std::printf("https migration of %d creates, %s: %7.3f s, %5zu requests\n", count,
                halved ? ("every " + std::to_string(every) + "th stored before").c_str()
                       : "sent whole",
                seconds(run.elapsed), requests);
  }
}

}  // namespace
}  // namespace qel::bench

// With the argument "migration", only the migrations run; with "http-migration [QEL]", only
// the migrations over --http with TLS, timing QEL (default: this build's qel) three times.
int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "http-migration") {
    const std::string qel = argc > 2 ? argv[2] : QEL_BINARY;
    for (int round = 0; round < 3; ++round) {
      qel::bench::bench_http_migration(qel, 10000, 100, round);
    }
    return 0;
  }
  const bool migrations_only = argc > 1 && std::string(argv[1]) == "migration";
  qel::bench::Setup setup;
  setup.sandbox.write("empty.yaml", "[]\n");
  const auto empty = setup.run_qel("empty.yaml", "migration");
  std::printf("empty file: %.3f s, peak RSS %zu KiB\n", qel::bench::seconds(empty.elapsed),
              empty.peak_rss_kib);
  if (!migrations_only) qel::bench::bench_batches(setup, 10000);
  for (bool dry_run : {false, true}) {
    for (int count : {1000, 10000, 100000}) qel::bench::bench_migration(setup, count, dry_run);
  }
  return 0;
}
