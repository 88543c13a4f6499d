/*
 * Builds the shared end-to-end fixture. A fixed PKCS#8 key goes into the sandbox when a
 * LedgerSandbox is built, and ledger options give a stepping clock and an HTTP face on a free
 * port. grpc, http and over put the transport and key options in front of a command. The remaining
 * helpers fold a child's result into one golden string and seed many accounts that share one
 * listed name.
 */
#include "tests/e2e/ledger_fixture.h"

#include "protos/src/insert.h"
#include "sdk/model/model.pb.h"

namespace qel::test_support {

// The key bytes are the same on every run, so output derived from the signer's public key matches
// k_fixed_public_key and golden files stay stable.
std::string fixed_key_pkcs8() {
  // The PKCS#8 wrapping of an Ed25519 seed: a fixed prefix, then the 32 seed bytes.
  const std::string prefix("\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20", 16);
  return prefix + std::string(32, '\x05');
}

TestLedgerOptions ledger_options_with_http() {
  TestLedgerOptions options;
  options.http_port = 0;
  // Each transaction takes a time one second after the last, starting from this value, so recorded
  // times are the same from run to run.
  options.clock = stepping_clock(1'700'000'000'123'456);
  options.stream_lifetime = std::chrono::seconds(30);  // a bound should a test forget to end one
  return options;
}

// The key file is written before any prefix is built, so every grpc or http prefix that names
// key.der finds it in the sandbox.
LedgerSandbox::LedgerSandbox(TestLedgerOptions options) : ledger(std::move(options)) {
  sandbox.write("key.der", fixed_key_pkcs8());
}

std::vector<std::string> LedgerSandbox::grpc(std::vector<std::string> args) const {
  // The options go in at the front, so global options come before the command, as qel parses them.
  args.insert(args.begin(), {"-s", ledger.address(), "--no-tls", "-k", "key.der"});
  return args;
}

std::vector<std::string> LedgerSandbox::http(std::vector<std::string> args) const {
  args.insert(args.begin(), {"--http", "-s", http_authority(), "--no-tls", "-k", "key.der"});
  return args;
}

std::vector<std::string> LedgerSandbox::over(Transport transport,
                                             std::vector<std::string> args) const {
  return transport == Transport::grpc ? grpc(std::move(args)) : http(std::move(args));
}

std::string LedgerSandbox::http_authority() const {
  std::string address = ledger.http_address();  // "http://127.0.0.1:PORT/"
  address.erase(0, address.find("//") + 2);
  address.pop_back();
  return address;
}

std::string outcome(const ChildResult& result) {
  // A clean run gives stdout alone, e.g. "5\n". Otherwise the status and stderr follow, e.g.
  // "5\n[status 1]\nerror: ...".
  if (result.status == 0 && result.err.empty()) return result.out;
  return result.out + "[status " + std::to_string(result.status) + "]\n" + result.err;
}

bool seed_listed_accounts(TestLedger& ledger, std::size_t count) {
  sdk::transaction::CreateLedgerAccount request;
  request.mutable_instrument()->set_code("USD");
  request.mutable_instrument()->set_decimal_places(2);
  request.set_issuance(true);
  // Root index 0 is no valid account id.
  if (!ledger.seed_account(request).has_value()) return false;
  const auto root = ledger.seed_account(request);
  if (!root) return false;
  // The children keep the root's instrument from the reused request, but are not issuance
  // accounts.
  request.set_parent_id(*root);
  request.set_issuance(false);
  sdk::DocumentOperations documents;
  for (std::size_t i = 0; i < count; ++i) {
    const auto id = ledger.seed_account(request);
    if (!id) return false;
    sdk::model::AccountMetadata metadata;
    metadata.set_id(*id);
    // Every child gets the same name, so a lookup by "wide" lists all `count` of them.
    metadata.set_name("wide");
    *documents.add_operations() = protos::insert(metadata);
  }
  // All metadata goes in as one batch after the accounts exist. With count 0 the batch is empty.
  return ledger.seed_documents(documents).has_value();
}

}  // namespace qel::test_support
