// The create handlers over a fake ledger client: what they send, what they print on each
// stream, and that no local failure reaches the ledger.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "protos/src/codec.h"
#include "qel_cli/tests/create/leaf_accounts.h"
#include "qel_cli/src/commands/create/ledger_account_create.h"
#include "qel_cli/src/commands/create/lock_create.h"
#include "qel_cli/src/commands/create/offline_token_create.h"
#include "qel_cli/src/commands/create/transfer_create.h"
#include "qel_cli/src/commands/create/transfer_plan.h"
#include "sdk/model/model.pb.h"
#include "signing/src/ed25519.h"
#include "signing/src/key_pair.h"
#include "tests/support/fake_ledger_client.h"
#include "tests/support/scratch_dir.h"

namespace qel::cli {
namespace {

using sdk::transaction::TransactionData;
using sdk::transaction::TransactionError;
using sdk::transaction::TransactionRequestPayload;
using sdk::transaction::TransactionResponse;

// The secret has every byte set to 9, so each call yields the same key; the offline-token test
// relies on this by comparing against a fresh signer.
signing::DynSignerWrapper test_signer() {
  signing::Ed25519Secret secret{};
  secret.fill(9);
  return signing::wrap_signer(signing::KeyPair(
      signing::Ed25519::from_secret(secret, sdk::transaction::Signature::ED25519)));
}

// A run over the fake client that records what was printed and whether the client was asked for.
class TestRun final : public CreateRun {
 public:
  explicit TestRun(std::string context_id = "") : context_id_(std::move(context_id)) {}

  // Counts each request for the client, so tests can prove that a local failure never reached it.
  QelCoreClient& ledger_client() override {
    ++client_uses;
    return *client;
  }
  std::string context_id() const override { return context_id_; }
  // Read straight from the fake's signer rather than through `ledger_client()`, so it does not
  // count as a client use.
  CliResult<std::string> signer_public_key() override {
    return std::string(client->signer()->public_key());
  }
  bool local_keys() const override { return true; }
  // Always fails, so a handler that needs an image client reports this error.
  CliResult<ImageClient> image_client() override { return cli_fail("server addr missing"); }
  // Results go to `out`, each followed by a newline; notes go to `err` verbatim, so each handler
  // supplies its own line endings.
  CliResult<void> print_line(std::string_view result) override {
    out << result << '\n';
    return {};
  }
  void note(std::string_view text) override { err << text; }

  // The payloads of the transactions sent, in order.
  std::vector<TransactionRequestPayload> payloads() const {
    std::vector<TransactionRequestPayload> sent;
    for (const auto& envelope : client->envelopes()) {
      // Each recorded envelope's payload is decoded, and `value()` assumes that every one decodes.
      sent.push_back(protos::decode<TransactionRequestPayload>(envelope.payload()).value());
    }
    return sent;
  }

  std::shared_ptr<test_support::FakeLedgerClient> client =
      std::make_shared<test_support::FakeLedgerClient>(test_signer());
  std::ostringstream out;
  std::ostringstream err;
  int client_uses = 0;

 private:
  std::string context_id_;
};

std::string message_of(const CliError& failure) { return error_to_message(failure); }

// Builds a response carrying only an error code and message, with no transaction id.
TransactionResponse refusal(TransactionError::Code code, std::string message) {
  TransactionResponse response;
  response.mutable_error()->set_code(code);
  response.mutable_error()->set_message(std::move(message));
  return response;
}

using test_accounts::leaf;

// Registers the account under its byte id with the given balance and a USD instrument, so a
// handler that looks the account up finds it.
void seed_balance(TestRun& run, const AccountId& id, std::uint64_t balance) {
  sdk::transaction::IndexedAccount account;
  account.set_id(id.to_bytes());
  account.set_balance(balance);
  account.mutable_instrument()->set_code("USD");
  run.client->indexed_accounts[id.to_bytes()] = account;
}

struct RebalanceCase {
  std::uint64_t balance;
  std::uint64_t target;
  bool sends;
  bool reversed;  // the receiving account pays the shortfall
  std::uint64_t moved;
};

// `amount` is the target, and the difference between balance and target moves. 100 to 40 sends 60
// from `from` to `to`; 40 to 100 sends 60 the other way; 100 to 0 sends 100; 40 to 40 sends
// nothing and only prints a note. The "1" printed is the transaction id the fake returns.
TEST(CreateTransferTest, RebalanceMovesTheDifferenceEitherWay) {
  constexpr RebalanceCase k_cases[] = {
      {100, 40, true, false, 60},
      {40, 100, true, true, 60},
      {100, 0, true, false, 100},
      {40, 40, false, false, 0},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(std::to_string(c.balance) + " to " + std::to_string(c.target));
    TestRun run;
    const AccountId from = leaf(1), to = leaf(2);
    // Only the paying account is seeded; the receiving account's balance is not needed here.
    seed_balance(run, from, c.balance);
    // At target the contract is never read, so a missing file goes unnoticed.
    CreateTransferArgs args{
        .from_account = from,
        .to_account = to,
        .amount = c.target,
        .contract = c.sends ? std::nullopt : std::optional<std::string>("no-such-file"),
        .rebalance = true};
    ASSERT_TRUE(create_transfer(args, run).has_value());
    const auto sent = run.payloads();
    if (!c.sends) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(run.err.str(), "current balance is already at target\n");
      EXPECT_EQ(run.out.str(), "");
      continue;
    }
    ASSERT_EQ(sent.size(), 1u);
    const auto& step = sent[0].data().transfer().transfer_steps(0);
    EXPECT_EQ(step.from_account_id(), (c.reversed ? to : from).to_bytes());
    EXPECT_EQ(step.to_account_id(), (c.reversed ? from : to).to_bytes());
    EXPECT_EQ(step.amount(), c.moved);
    EXPECT_EQ(run.err.str(), "created transfer:\n");
    EXPECT_EQ(run.out.str(), "1\n");
  }
}

// Each case fails on the contract file before any client use and prints nothing: a missing path, a
// directory, and two 0xff bytes that do not decode as a protobuf message. The OS error text and
// numbers are compared as they are.
TEST(CreateTransferTest, LocalFailuresComeBeforeTheClient) {
  test_support::ScratchDir dir;
  const std::string contract_path = (dir.path() / "c.bin").string();
  std::ofstream(contract_path, std::ios::binary) << "\xff\xff";
  struct Case {
    std::string context_id;
    std::string contract;
    std::string error;
  } cases[] = {
      {"", (dir.path() / "missing").string(), "No such file or directory (os error 2)"},
      {"", dir.path().string(), "Is a directory (os error 21)"},
      {"", contract_path, "failed to decode Protobuf message: invalid varint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contract);
    TestRun run(c.context_id);
    auto done = create_transfer(
        {.from_account = leaf(1), .to_account = leaf(2), .amount = 1, .contract = c.contract}, run);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(message_of(done.error()), c.error);
    EXPECT_EQ(run.client_uses, 0);
    EXPECT_EQ(run.out.str() + run.err.str(), "");
  }
  // Truncating leaves an empty file, which decodes as an empty contract; the refusal here comes
  // only from its clash with the context id "ctx".
  std::ofstream(contract_path, std::ios::binary | std::ios::trunc);  // an empty contract is valid
  TestRun clash("ctx");
  auto done = create_transfer(
      {.from_account = leaf(1), .to_account = leaf(2), .amount = 1, .contract = contract_path},
      clash);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(message_of(done.error()),
            "Adding a contract to a transfer would override the provided context id");
  EXPECT_EQ(clash.client_uses, 0);
}

// With `no_commit`, one initiate-transfer transaction is sent under the run's context id. A
// transaction the ledger refuses becomes an error carrying the ledger's error, and nothing is
// printed.
TEST(CreateTransferTest, NoCommitInitiatesAndRefusalsAreErrors) {
  TestRun run("ctx");
  ASSERT_TRUE(create_transfer({.from_account = leaf(1),
                               .to_account = leaf(2),
                               .amount = 3,
                               .memo = "m",
                               .no_commit = true},
                              run)
                  .has_value());
  const auto sent = run.payloads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data().data_case(), TransactionData::kInitiateTransfer);
  EXPECT_EQ(sent[0].context_id(), "ctx");
  EXPECT_EQ(run.out.str(), "1\n");

  TestRun refused;
  refused.client->on_create_transaction =
      [](const sdk::RequestEnvelope&) -> Result<TransactionResponse> {
    return refusal(TransactionError::ALREADY_EXISTS, "");
  };
  auto done =
      create_transfer({.from_account = leaf(1), .to_account = leaf(2), .amount = 3}, refused);
  ASSERT_FALSE(done.has_value());
  EXPECT_NE(done.error().qel_error(), nullptr);
  EXPECT_EQ(refused.out.str() + refused.err.str(), "");
}

// An account the ledger already indexes is not created again: only a note goes to `err`. With a
// name, a single metadata insert is sent under the existing id, owned by the signer's public key,
// and the id is printed.
TEST(CreateLedgerAccountTest, ExistingIdSkipsCreationAndMetadataFollowsTheAccount) {
  const AccountId existing = leaf(7);
  TestRun run;
  seed_balance(run, existing, 0);
  ASSERT_TRUE(create_ledger_account({.id = existing}, run).has_value());
  EXPECT_EQ(run.err.str(), "ledger account " + existing.to_string() + " exists already\n");
  EXPECT_EQ(run.out.str(), "");
  EXPECT_TRUE(run.payloads().empty());

  // With a name: the metadata document goes under the existing id.
  TestRun named;
  seed_balance(named, existing, 0);
  ASSERT_TRUE(create_ledger_account({.id = existing, .name = "n"}, named).has_value());
  EXPECT_EQ(named.err.str(),
            "ledger account " + existing.to_string() +
                " exists already\nCreated account and account-metadata resource:\n");
  EXPECT_EQ(named.out.str(), existing.to_string() + "\n");
  const auto sent = named.payloads();
  ASSERT_EQ(sent.size(), 1u);
  const auto& insert = sent[0].data().document_operations().operations(0).insert_document();
  auto document = protos::decode<sdk::model::AccountMetadata>(insert.document()).value();
  EXPECT_EQ(document.id(), existing.to_bytes());
  EXPECT_EQ(document.name(), "n");
  EXPECT_EQ(document.owner(), std::string(named.client->signer()->public_key()));
}

TEST(CreateLedgerAccountTest, NewAccountIdIsPrintedEvenWhenItsMetadataExists) {
  const AccountId created = leaf(9);
  TestRun run;
  int sent = 0;
  // The first transaction creates the account. The second, which carries the metadata, is refused
  // as ALREADY_EXISTS, and that refusal is only noted on `err`: the call still succeeds and prints
  // the new id.
  run.client->on_create_transaction =
      [&](const sdk::RequestEnvelope&) -> Result<TransactionResponse> {
    if (++sent == 2) return refusal(TransactionError::ALREADY_EXISTS, "duplicate key ");
    TransactionResponse response;
    response.set_tx_id(1);
    response.set_account_created(created.to_bytes());
    return response;
  };
  ASSERT_TRUE(create_ledger_account({.name = "n", .code = "USD", .decimals = 2}, run).has_value());
  EXPECT_EQ(run.err.str(), "duplicate key \n");
  EXPECT_EQ(run.out.str(), created.to_string() + "\n");

  TestRun bare;
  // The copied handler still captures `sent` by reference, so the count is reset. Without a name,
  // only the account transaction is sent.
  bare.client->on_create_transaction = run.client->on_create_transaction;
  sent = 0;
  ASSERT_TRUE(create_ledger_account({.code = "USD", .decimals = 2}, bare).has_value());
  EXPECT_EQ(bare.err.str(), "Created ledger account\n");
  EXPECT_EQ(bare.out.str(), created.to_string() + "\n");

  TestRun missing;
  // A missing instrument code fails before any client use.
  auto done = create_ledger_account({.name = "n"}, missing);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(message_of(done.error()), "Instrument code missing");
  EXPECT_EQ(missing.client_uses, 0);
}

// `0x01` reaches the ledger as the single byte 1, and the release reference travels as typed. A
// lock id that is not valid hex fails before any client use, and nothing is sent.
TEST(LockHandlersTest, PrintLabelAndIdOrSendNothing) {
  TestRun run("ctx");
  ASSERT_TRUE(release_lock({.lock_id = "0x01", .release_ref = "r"}, run).has_value());
  EXPECT_EQ(run.err.str(), "released lock:\n");
  EXPECT_EQ(run.out.str(), "1\n");
  const auto sent = run.payloads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].context_id(), "ctx");
  EXPECT_EQ(sent[0].data().release_lock().lock_id(), "\x01");

  TestRun bad;
  auto done = create_lock({.lock_id = "0xz1", .cycle_id = "c", .reason = "SETTLEMENT"}, bad);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(message_of(done.error()),
            "invalid lock_id hex value '0xz1': Invalid character 'z' at position 0");
  EXPECT_EQ(bad.client_uses, 0);
  EXPECT_TRUE(bad.payloads().empty());
}

TEST(CreateOfflineTokenTest, FileNamedByTheTransactionsEightBytes) {
  // The name uses the transaction id as 16 lower-case, zero-padded hex digits, most significant
  // byte first.
  EXPECT_EQ(offline_token_file_name(1), "./ot-0000000000000001.tok");
  EXPECT_EQ(offline_token_file_name(255), "./ot-00000000000000ff.tok");
  EXPECT_EQ(offline_token_file_name(0x0102030405060708), "./ot-0102030405060708.tok");
  EXPECT_EQ(offline_token_file_name(~std::uint64_t{0}), "./ot-ffffffffffffffff.tok");
}

// The id goes to `out` before the missing token fails the call. The request carries the account,
// the value and the signer's public key as the token address.
TEST(CreateOfflineTokenTest, IdIsPrintedBeforeAMissingTokenFails) {
  TestRun run("ctx");  // the fake accepts with the next id and sends no token
  auto made = create_offline_token({.account = leaf(3), .value = 5}, run);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(message_of(made.error()), "no token returned");
  EXPECT_EQ(run.out.str(), "txn-id: 1\n");
  EXPECT_EQ(run.err.str(), "");
  const auto sent = run.payloads();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].context_id(), "ctx");
  const auto& token = sent[0].data().create_token();
  EXPECT_EQ(token.account_id(), leaf(3).to_bytes());
  EXPECT_EQ(token.value(), 5u);
  EXPECT_EQ(token.address(), test_signer().public_key());
}

}  // namespace
}  // namespace qel::cli
