/*
 * Sets up each create test: a test ledger that also opens its HTTP face when the transport is
 * HTTP, a fresh Ed25519 key written into the sandbox as key.der, and a root account with two
 * leaves under it. Every run goes through with_ledger, which puts the address, --no-tls and the
 * key in front of the arguments in the form the transport needs. The expect_* helpers run lists of
 * cases and compare the ledger's transaction count before and after, so a refused run is shown to
 * have sent nothing. The last_* helpers read the ledger's most recent recorded transaction.
 */
#include "tests/e2e/create_fixture.h"

#include "protos/src/codec.h"
#include "codecs/src/hex.h"
#include "signing/src/ed25519.h"

namespace qel::test_support {
namespace {

// Seeds an account through the ledger's seeding path. Only a root, with an empty parent, is given
// the USD instrument with 2 decimal places. If seeding fails, the test is marked failed and an
// empty id is returned, so setup still finishes.
std::string seed(TestLedger& ledger, const std::string& parent, bool issuance) {
  sdk::transaction::CreateLedgerAccount request;
  request.set_parent_id(parent);
  request.set_issuance(issuance);
  if (parent.empty()) {
    request.mutable_instrument()->set_code("USD");
    request.mutable_instrument()->set_decimal_places(2);
  }
  auto id = ledger.seed_account(request);
  EXPECT_TRUE(id.has_value());
  return id.value_or(std::string());
}

TestLedgerOptions ledger_options(Transport transport) {
  TestLedgerOptions options;
  // Only the HTTP transport sets http_port; with_ledger then reads the address back through
  // http_authority().
  if (transport == Transport::http) options.http_port = 0;
  return options;
}

}  // namespace

std::string transport_name(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::http ? "http" : "grpc";
}

std::string hex_of(std::string_view bytes) { return encode_hex(bytes); }

// Anything that is not 16 bytes (32 hex digits) comes back as plain hex. Sixteen bytes are split
// 8-4-4-4-12, for example 67e55044-10b1-426f-9247-bb680e5fe0c8.
std::string uuid_of(std::string_view bytes) {
  const std::string hex = encode_hex(bytes);
  if (hex.size() != 32) return hex;
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

// The order matters. The root is seeded before alice and bob, since it is their parent, and alice
// gets her 100 only after she exists. The exported key goes to key.der for -k, and signer_key
// keeps its public half, which a bank created without -o gets as its owner.
CreateE2e::CreateE2e() : ledger(ledger_options(GetParam())) {
  auto key = signing::Ed25519::new_key_pair_exportable();
  EXPECT_TRUE(key.has_value());
  sandbox.write("key.der", key->first);
  signer_key = std::string(key->second.public_key());
  root = seed(ledger, "", true);
  alice = seed(ledger, root, false);
  bob = seed(ledger, root, false);
  EXPECT_TRUE(ledger.seed_balance(alice, 100));
  root_hex = hex_of(root);
  alice_hex = hex_of(alice);
  bob_hex = hex_of(bob);
}

std::vector<std::string> CreateE2e::with_ledger(std::vector<std::string> args) const {
  std::vector<std::string> all = {"-s", ledger.address(), "--no-tls", "-k", "key.der"};
  // Over HTTP the whole prefix is replaced: --http comes first, and -s names the HTTP authority
  // instead of the gRPC address.
  if (GetParam() == Transport::http) {
    all = {"--http", "-s", ledger.http_authority(), "--no-tls", "-k", "key.der"};
  }
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

ChildResult CreateE2e::qel(std::vector<std::string> args) const {
  const bool over_http = GetParam() == Transport::http;
  // Over gRPC nothing is counted. Over HTTP, the request count taken here is compared again only
  // after a successful run.
  const std::size_t before = over_http ? ledger.http_requests().size() : 0;
  ChildResult result = sandbox.run(with_ledger(std::move(args)));
  if (over_http && result.status == 0) {
    EXPECT_GT(ledger.http_requests().size(), before) << "the run did not reach the HTTP face";
  }
  return result;
}

void CreateE2e::expect_runs(std::span<const QelCase> cases) const {
  for (const QelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = transaction_count();
    const ChildResult result = qel(c.args);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err_lines(), c.err);
    EXPECT_EQ(result.status, c.status);
    // Only failing cases are checked for silence, because a successful run may record a
    // transaction.
    if (c.status != 0) {
      EXPECT_EQ(transaction_count(), before) << "a failed run sent something";
    }
  }
}

void CreateE2e::expect_runs_sending_nothing(std::span<const QelCase> cases) const {
  for (const QelCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = transaction_count();
    // Calls sandbox.run directly and skips the HTTP-face check in qel(), since these runs never
    // reach the ledger.
    const ChildResult result = sandbox.run(with_ledger(c.args));
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err_lines(), c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(transaction_count(), before) << "the run sent something";
  }
}

void CreateE2e::expect_usage_errors(std::span<const UsageCase> cases) const {
  // Puts the full ledger options in front of each command line, so a refusal can come only from
  // the value under test and not from a missing server or key.
  std::vector<UsageCase> with_options(cases.begin(), cases.end());
  for (UsageCase& c : with_options) c.args = with_ledger(c.args);
  const std::size_t before = transaction_count();
  test_support::expect_usage_errors(sandbox, with_options);
  EXPECT_EQ(transaction_count(), before) << "a refused command line sent something";
}

std::size_t CreateE2e::transaction_count() const { return ledger.transactions().size(); }

// With no transaction recorded, this is a test failure and an empty payload comes back, so
// last_document finds no operations and returns a default document.
sdk::transaction::TransactionRequestPayload CreateE2e::last_payload() const {
  const auto transactions = ledger.transactions();
  if (transactions.empty()) {
    ADD_FAILURE() << "the ledger recorded no transaction";
    return {};
  }
  return transactions.back().request();
}

// Unlike last_payload, an empty ledger is not a failure here; a default response comes back.
sdk::transaction::TransactionResponse CreateE2e::last_response() const {
  const auto transactions = ledger.transactions();
  if (transactions.empty()) return {};
  return transactions.back().response();
}

// An account the ledger has not indexed reads as 0.
std::uint64_t CreateE2e::balance(const std::string& account) const {
  auto indexed = ledger.indexed_account(account);
  return indexed ? indexed->balance() : 0;
}

}  // namespace qel::test_support
