/*
 * Builds the ledger that the find tests search. The constructor seeds accounts, a balance,
 * documents, two signed transfers and an action, two aliases and a directory ledger entry.
 * at_ledger prepends the connection options, gRPC or, with over_http set, HTTP. run and
 * expect_at_ledger build on at_ledger. write_token puts the token file in the sandbox's HOME, and
 * payloads_of unwraps the request envelopes the ledger recorded. over_http must be set before a
 * run to take effect.
 */
#include "tests/e2e/find_fixture.h"

#include <filesystem>
#include <fstream>

#include "protos/src/insert.h"
#include "sdk/src/grpc/grpc_client.h"
#include "codecs/src/hex.h"
#include "signing/src/ed25519.h"
#include "signing/src/key_pair.h"

namespace qel::test_support {
namespace {

// Fixed start for the ledger's stepping clock, in microseconds.
constexpr std::uint64_t k_start_micros = 1700000000000000;

TestLedgerOptions ledger_options() {
  TestLedgerOptions options;
  options.clock = stepping_clock(k_start_micros);
  // Port 0; the address the ledger actually serves HTTP on is read back later through http_address
  // and http_authority.
  options.http_port = 0;
  return options;
}

// Gives 16 bytes: 15 copies of fill and then 0x01. With fill 0x05 this is the account set id that
// the directory tests print as 05050505-0505-0505-0505-050505050501.
std::string uuid_bytes(char fill) { return std::string(15, fill) + '\x01'; }

// Every seeded account uses the USD instrument with 2 decimal places. Root accounts pass an empty
// parent.
sdk::transaction::CreateLedgerAccount account_request(const std::string& parent, bool issuance) {
  sdk::transaction::CreateLedgerAccount request;
  request.set_parent_id(parent);
  request.set_issuance(issuance);
  request.mutable_instrument()->set_code("USD");
  request.mutable_instrument()->set_decimal_places(2);
  return request;
}

// Derives every text field from name so each record is distinct; for example, "alpha" gives the
// public name "Public alpha" and the ISIN "US000alpha".
sdk::model::AccountMetadata metadata(const std::string& id, const std::string& name,
                                     const std::string& owner) {
  sdk::model::AccountMetadata record;
  record.set_id(id);
  record.set_name(name);
  record.set_public_name("Public " + name);
  record.set_owner(owner);
  record.set_isin("US000" + name);
  record.set_dti("DTI-" + name);
  record.set_issuer_bank_id("bank-7");
  return record;
}

// A role with one rule on "banks" whose "amount" field has the given type. The broken role reuses
// this builder with a type number outside the enum.
sdk::Role role(char fill, const std::string& name, sdk::Rule::Ty type) {
  sdk::Role record;
  record.set_id(uuid_bytes(fill));
  record.set_name(name);
  record.set_description("role " + name);
  record.set_created_at(1700000000000);
  record.set_updated_at(1700000000000);
  (*record.mutable_labels())["team"] = "ops";
  sdk::Rule* rule = record.add_rules();
  rule->set_collection("banks");
  rule->add_permissions("Read");
  rule->add_instance_keys()->set_bytes_value(std::string("\xAB\xCD", 2));
  (*rule->mutable_types())["amount"] = type;
  return record;
}

}  // namespace

std::string hex_id(const std::string& bytes) { return encode_hex(bytes); }

// The key written as key.der is the one at_ledger passes with -k. The fixture's own client below
// signs with the same key.
FindFixture::FindFixture() : ledger(ledger_options()), owner(32, '\x11') {
  auto key = signing::Ed25519::new_key_pair_exportable().value();
  sandbox.write("key.der", key.first);

  // Root index 0 is no valid account id: the first root only takes it.
  (void)ledger.seed_account(account_request("", true)).value();
  root = ledger.seed_account(account_request("", true)).value();
  leaf1 = ledger.seed_account(account_request(root, false)).value();
  leaf2 = ledger.seed_account(account_request(root, false)).value();
  // Starts leaf1 at 1500. The transfers of 60 and 40 below move 100 to leaf2, leaving the 1400 and
  // 100 the tests expect.
  EXPECT_TRUE(ledger.seed_balance(leaf1, 1500));

  sdk::DocumentOperations documents;
  *documents.add_operations() = protos::insert(metadata(leaf1, "alpha", owner));
  *documents.add_operations() = protos::insert(metadata(leaf2, "beta", std::string(32, '\x22')));
  // Fill 0x05 makes this the same set id that the seeded aliases point to.
  sdk::model::AccountSet set;
  set.set_id(uuid_bytes('\x05'));
  set.set_owner(owner);
  set.add_accounts(leaf1);
  *documents.add_operations() = protos::insert(set);
  sdk::model::Bank bank;
  bank.set_id(uuid_bytes('\x06'));
  bank.set_owner(owner);
  bank.set_short_name("QB");
  bank.set_display_name("Quill Bank");
  bank.set_country_code("CH");
  *documents.add_operations() = protos::insert(bank);
  *documents.add_operations() = protos::insert(role('\x07', "admin", sdk::Rule::U64));
  // A type number outside the known ones: this role cannot be shown.
  auto broken = role('\x08', "broken", sdk::Rule::Ty(99));
  (*broken.mutable_labels())["team"] = "dev";
  *documents.add_operations() = protos::insert(broken);
  sdk::RoleBinding binding;
  binding.set_id(uuid_bytes('\x09'));
  binding.set_name("ops-binding");
  // Points the binding at the admin role by its id (fill 0x07) and binds the owner key as its
  // subject.
  binding.set_role(uuid_bytes('\x07'));
  binding.add_subjects(owner);
  binding.set_description("binds ops");
  binding.set_created_at(1700000000000);
  binding.set_updated_at(1700000000000);
  *documents.add_operations() = protos::insert(binding);
  EXPECT_TRUE(ledger.seed_documents(documents).has_value());

  // Transactions go through a client of our own: seeding records none.
  auto signer = signing::wrap_signer(signing::KeyPair(signing::Ed25519::from_pkcs8(key.first).value()));
  // Connects over plain HTTP to the gRPC address with no token task, so these calls carry no
  // bearer token.
  auto client = GrpcClient::new_with_interceptor(
                    GrpcEndpoint{.uri = "http://" + ledger.address() + "/"}, signer, std::nullopt,
                    OauthInterceptor::without_token_task());
  // The context bytes 0a 1b are shared by both transfers and the action.
  const std::string context("\x0a\x1b", 2);
  for (std::uint64_t amount : {60, 40}) {
    sdk::transaction::CreateTransfer transfer;
    auto* step = transfer.add_transfer_steps();
    step->set_from_account_id(leaf1);
    step->set_to_account_id(leaf2);
    step->set_amount(amount);
    EXPECT_TRUE(client->transfer(transfer, context).has_value());
  }
  sdk::transaction::InvokeAction action;
  action.set_name("ping");
  action.set_from_account(leaf1);
  action.set_payload("hello");
  action.mutable_target()->set_account_id(leaf2);
  EXPECT_TRUE(client->action(action, context).has_value());

  directory::Alias alias;
  alias.set_handle("alice");
  alias.set_display_name("Alice");
  alias.set_account_set_id(uuid_bytes('\x05'));
  alias.set_operator_("op-1");
  alias.set_alias_type(directory::Alias::EMAIL);
  ledger.seed_alias(alias);
  // The second alias keeps every field except the handle and type. Type 7 has no name in the enum;
  // the directory test expects it to print as Handle.
  alias.set_handle("al\"ex");
  alias.set_alias_type(directory::Alias::Type(7));
  ledger.seed_alias(alias);
  directory::Ledger entry;
  entry.set_operator_("op-1");
  entry.set_url("https://ledger.example/");
  ledger.seed_directory_ledger(entry);
}

std::vector<std::string> FindFixture::at_ledger(std::vector<std::string> args) const {
  std::vector<std::string> all = {"-s", ledger.address(), "--no-tls", "-k", "key.der"};
  // over_http replaces the whole prefix rather than adding to it, swapping the gRPC address for
  // the HTTP authority.
  if (over_http) all = {"--http", "-s", ledger.http_authority(), "--no-tls", "-k", "key.der"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

ChildResult FindFixture::run(std::vector<std::string> args, const std::string& stdin_bytes) const {
  return sandbox.run(at_ledger(std::move(args)), stdin_bytes);
}

void FindFixture::expect_at_ledger(std::vector<QelCase> cases) const {
  // Rewrites the args of this by-value copy before handing the cases to expect_runs.
  for (QelCase& c : cases) c.args = at_ledger(std::move(c.args));
  expect_runs(sandbox, cases);
}

void FindFixture::write_token(const std::string& text) const {
  const auto folder = sandbox.home() / ".config" / "qel";
  std::filesystem::create_directories(folder);
  // Binary mode writes the bytes the tests pass, such as CR LF or invalid UTF-8, unchanged. The
  // stream truncates any earlier token and closes at the end of the statement, before the next run
  // reads the file.
  std::ofstream(folder / "access.token", std::ios::binary) << text;
}

std::vector<std::string> FindFixture::payloads_of(std::string_view path) const {
  std::vector<std::string> out;
  for (const GrpcCall& call : ledger.calls()) {
    if (call.method != path) continue;
    sdk::RequestEnvelope envelope;
    // A payload that fails to parse is reported as a test failure but is still appended, so the
    // output keeps one entry per matching call in recorded order.
    EXPECT_TRUE(envelope.ParseFromString(call.request));
    out.push_back(envelope.payload());
  }
  return out;
}

}  // namespace qel::test_support
