// The write operations written once, run on the in-memory client: the exact payload each one
// signs, the signature over it, and what happens without a signer or with a bad clock.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codecs/src/hex.h"
#include "protos/src/verify.h"
#include "sdk/src/builders/account_builder.h"
#include "sdk/src/builders/action_builder.h"
#include "sdk/src/builders/transfer_builder.h"
#include "sdk/src/collections/document_builder.h"
#include "sdk/src/collections/document_update.h"
#include "sdk/src/collections/encoded_operations.h"
#include "sdk/src/qel_core_client/transaction_functions.h"
#include "sdk/tests/client_test_support.h"

namespace qel::test_support {
namespace {

using signing::Signature;

// Keeps a failure's error and drops a success's value. This lets writes with different result
// types share one std::function signature in WriteCase.
template <class T>
Result<void> as_void(Result<T> result) {
  if (!result) return fail(std::move(result.error()));
  return {};
}

// Builds a metadata entry from a type URL and raw value bytes, with no packing of a real message.
google::protobuf::Any any_item(std::string type_url, std::string value) {
  google::protobuf::Any item;
  item.set_type_url(std::move(type_url));
  item.set_value(std::move(value));
  return item;
}

// The first step carries two metadata entries, one of them with an empty value. The second step
// carries none.
TransferBuilder two_steps() {
  TransferBuilder builder;
  builder
      .step(StepBuilder::new_(account(k_leaf), account(k_leaf_b), 5)
                .add_metadata(any_item("t/a", "\x01"))
                .add_metadata(any_item("t/b", "")))
      .step(StepBuilder::new_(account(k_leaf_b), account(k_root1), 300));
  return builder;
}

// Hand-encodes two_steps field by field. Each step is a field-1 message holding from (1), to (2),
// amount (4) and metadata entries (7). The metadata entry with an empty value encodes only its
// type URL, because an empty string is left off the wire.
std::string two_steps_wire() {
  std::string first = pb::str(1, k_leaf) + pb::str(2, k_leaf_b) + pb::u64(4, 5) +
                      pb::msg(7, pb::str(1, "t/a") + pb::str(2, "\x01")) +
                      pb::msg(7, pb::str(1, "t/b"));
  std::string second = pb::str(1, k_leaf_b) + pb::str(2, k_root1) + pb::u64(4, 300);
  return pb::msg(1, first) + pb::msg(1, second);
}

const Uuid k_role_id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Run performs one write on the client. expected_payload combines context_id and data into the
// exact bytes the signer must receive.
struct WriteCase {
  std::string_view name;
  std::function<Result<void>(const QelCoreClient&)> run;
  std::string context_id;
  std::string data;  // the encoded TransactionData
};

// Every write, through the operations and through the free functions over builders.
std::vector<WriteCase> write_cases(const std::string& public_key) {
  // The context holds a non-printable byte, so a mismatch shows whether context bytes are carried
  // through raw.
  const std::string ctx = "c\x01";
  const std::string role_id(k_role_id.begin(), k_role_id.end());
  return {
      {"transfer", [=](const QelCoreClient& c) { return as_void(transfer(c, {two_steps(), ctx})); },
       ctx, pb::msg(10, two_steps_wire())},
      {"initiate_transfer",
       [=](const QelCoreClient& c) { return as_void(initiate_transfer(c, {two_steps(), ""})); },
       "", pb::msg(21, two_steps_wire())},
      {"create_account with defaults",
       [=](const QelCoreClient& c) { return as_void(create_account(c, {AccountBuilder(), ctx})); },
       ctx, pb::msg(11, "")},
      {"commit_transfer rejecting",
       [=](const QelCoreClient& c) { return as_void(c.commit_transfer(42, false, ctx)); }, ctx,
       pb::msg(22, pb::u64(1, 42) + pb::u64(2, 1))},
      {"commit_transfer accepting",
       [=](const QelCoreClient& c) { return as_void(c.commit_transfer(42, true, ctx)); }, ctx,
       pb::msg(22, pb::u64(1, 42))},
      {"freeze_account",
       [=](const QelCoreClient& c) { return as_void(c.freeze_account(account(k_leaf), true, ctx)); },
       ctx, pb::msg(12, pb::str(1, k_leaf) + pb::u64(2, 1))},
      {"set_account_limit",
       [=](const QelCoreClient& c) {
         // The limit is a plain number on the wire, field 2 of the message in field 24.
         return as_void(c.set_account_limit(account(k_leaf), 500, ctx));
       },
       ctx, pb::msg(24, pb::str(1, k_leaf) + pb::u64(2, 500))},
      {"set_issuance_limit to none",
       [=](const QelCoreClient& c) {
         // A limit of 0 leaves field 2 out entirely, so only the account id is encoded.
         return as_void(c.set_issuance_limit(account(k_level), 0, ctx));
       },
       ctx, pb::msg(25, pb::str(1, k_level))},
      {"set_display_code",
       [=](const QelCoreClient& c) {
         return as_void(c.set_display_code(account(k_leaf), "EUR", ctx));
       },
       ctx, pb::msg(26, pb::str(1, k_leaf) + pb::str(2, "EUR"))},
      {"set_min_commits with 0 and no tiers",
       [=](const QelCoreClient& c) {
         // Zero commits and no tiers both vanish from the wire, leaving only field 1.
         return as_void(c.set_min_commits(account(k_leaf), 0, {}, ctx));
       },
       ctx, pb::msg(27, pb::str(1, k_leaf))},
      {"set_min_commits with tiers",
       [=](const QelCoreClient& c) {
         sdk::transaction::CommitThreshold tier;
         tier.set_min_amount(100);
         tier.set_min_commits(3);
         // The same tier is passed twice and appears twice as repeated field 3, so duplicates are
         // kept rather than merged.
         return as_void(c.set_min_commits(account(k_leaf), 2, {tier, tier}, ctx));
       },
       ctx,
       pb::msg(27, pb::str(1, k_leaf) + pb::u64(2, 2) +
                       pb::msg(3, pb::u64(1, 100) + pb::u64(2, 3)) +
                       pb::msg(3, pb::u64(1, 100) + pb::u64(2, 3)))},
      {"set_account_instrument without the optional texts",
       [=](const QelCoreClient& c) {
         // With no display text given, field 5 falls back to the code "USD" and field 4 is absent.
         return as_void(
             c.set_account_instrument(account(k_leaf), "USD", 2, std::nullopt, ctx, std::nullopt));
       },
       ctx, pb::msg(23, pb::str(1, k_leaf) + pb::str(2, "USD") + pb::u64(3, 2) + pb::str(5, "USD"))},
      {"set_account_instrument with both texts",
       [=](const QelCoreClient& c) {
         return as_void(c.set_account_instrument(account(k_leaf), "USD", 2, "dollar", ctx, "$"));
       },
       ctx,
       pb::msg(23, pb::str(1, k_leaf) + pb::str(2, "USD") + pb::u64(3, 2) +
                       pb::str(4, "dollar") + pb::str(5, "$"))},
      {"action for any account",
       [=](const QelCoreClient& c) {
         // Passing std::nullopt as the third argument still encodes field 4, holding a field-2
         // message with no content.
         return as_void(action(
             c, {ActionBuilder::new_("mint", account(k_leaf), std::nullopt).payload("\x01\x02"),
                 ctx}));
       },
       ctx,
       pb::msg(20, pb::str(1, "mint") + pb::str(3, k_leaf) + pb::msg(4, pb::msg(2, "")) +
                       pb::str(5, "\x01\x02"))},
      {"documents with an empty update",
       [=](const QelCoreClient& c) {
         // A DocumentUpdate that changes nothing still encodes the collection name, the id in two
         // places and an empty field-4 message.
         DocumentBuilder builder;
         builder.update(DocumentUpdate<sdk::Role>::new_(k_role_id));
         return as_void(documents(c, {std::move(builder), ctx}));
       },
       ctx,
       pb::msg(16, pb::msg(2, pb::msg(2, pb::str(1, "roles") + pb::msg(2, pb::str(13, role_id)) +
                                             pb::str(3, pb::str(1, role_id)) + pb::msg(4, ""))))},
      {"encoded_documents of a run within the list",
       [=](const QelCoreClient& c) {
         EncodedOperations operations;
         for (int i = 0; i < 5; ++i) {
           operations.push_back(DocumentUpdate<sdk::Role>::new_(k_role_id).operation());
         }
         // Five operations are pushed and the range 1 to 4 selects three of them, so the expected
         // data repeats the entry three times.
         return as_void(c.encoded_documents(operations.encoded(1, 4), ctx));
       },
       ctx,
       pb::msg(16, [&] {
         const std::string entry =
             pb::msg(2, pb::msg(2, pb::str(1, "roles") + pb::msg(2, pb::str(13, role_id)) +
                                       pb::str(3, pb::str(1, role_id)) + pb::msg(4, "")));
         return entry + entry + entry;  // over 127 bytes: lengths of two bytes
       }())},
      {"create_token to the signer's key",
       [=](const QelCoreClient& c) {
         // std::nullopt for the address puts the signer's public key into field 1.
         return as_void(c.create_token(account(k_leaf), 7, std::nullopt, ctx));
       },
       ctx, pb::msg(100, pb::str(1, public_key) + pb::str(2, k_leaf) + pb::u64(3, 7))},
      {"create_token to an empty address",
       [=](const QelCoreClient& c) {
         // An empty address string is encoded as given, and because it is empty, field 1 drops
         // out.
         return as_void(c.create_token(account(k_leaf), 7, std::string(), ctx));
       },
       ctx, pb::msg(100, pb::str(2, k_leaf) + pb::u64(3, 7))},
      {"redeem_token",
       [=](const QelCoreClient& c) {
         sdk::transaction::RedeemableToken token;
         // Calling mutable_data marks the submessage present, so field 1 holds an empty nested
         // message rather than being left out.
         token.mutable_data();
         return as_void(c.redeem_token(token, account(k_leaf), ctx));
       },
       ctx, pb::msg(101, pb::msg(1, pb::msg(1, "")) + pb::str(2, k_leaf))},
  };
}

// Every write case is run under each of the three signature schemes, each on a fresh client. The
// answer is fixed at tx 1, and it carries a well-formed account id so that create_account's id
// check passes.
TEST(TransactionOperations, EachWriteSignsExactlyItsPayload) {
  for (auto algorithm :
       {Signature::ED25519, Signature::ED25519_PH_SHA_512, Signature::P256_SHA256_ASN1}) {
    auto signer = key_signer(algorithm);
    for (const auto& c : write_cases(std::string(signer.public_key()))) {
      SCOPED_TRACE(std::string(c.name) + " / " + signing::algorithm_name(algorithm));
      auto client = fixed_client(signer);
      client->on_create_transaction = [](const sdk::RequestEnvelope&) {
        sdk::transaction::TransactionResponse answer;
        answer.set_tx_id(1);
        answer.set_account_created(k_leaf);  // read by create_account only
        return Result<sdk::transaction::TransactionResponse>(answer);
      };
      auto result = c.run(*client);
      ASSERT_TRUE(result) << result.error().debug_string();
      auto envelopes = client->envelopes();
      ASSERT_EQ(envelopes.size(), 1u);
      const auto& envelope = envelopes[0];
      // Comparing as hex makes a mismatch in the binary payloads readable in the failure output.
      EXPECT_EQ(encode_hex(envelope.payload()), encode_hex(expected_payload(c.context_id, c.data)));
      EXPECT_EQ(envelope.signature().algorithm(), algorithm);
      EXPECT_EQ(envelope.signature().public_key(), signer.public_key());
      // The signature is checked against the exact payload bytes that were sent.
      EXPECT_TRUE(protos::verify(envelope.signature(), envelope.payload()));
    }
  }
}

// Every write must fail with NoSigner before any call reaches the ledger; the expected payloads
// are not used here.
TEST(TransactionOperations, WithoutASignerNothingIsSent) {
  for (const auto& c : write_cases("")) {
    SCOPED_TRACE(c.name);
    auto client = fixed_client(std::nullopt);
    auto result = c.run(*client);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), QelError::Kind::NoSigner);
    EXPECT_EQ(result.error().to_string(), "Signer required");
    EXPECT_TRUE(client->calls().empty());
  }
}

// The same time error is expected whether or not a signer is present. This shows the clock is read
// before both the signer check and the signing.
TEST(TransactionOperations, AClockBeforeTheEpochFailsBeforeTheSignerIsAsked) {
  for (auto signer : {std::optional(key_signer(Signature::ED25519)),
                      std::optional<signing::DynSignerWrapper>()}) {
    auto client = fixed_client(signer);
    // The nonce stays fixed, while the time is one second before the epoch.
    client->set_transaction_sources(
        {[] { return k_nonce; },
         [] { return std::chrono::system_clock::time_point(-std::chrono::seconds(1)); }});
    auto result = client->freeze_account(account(k_leaf), true, "");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              QelError(SystemTimeError{"second time provided was later than self"}));
    EXPECT_TRUE(client->calls().empty());
  }
}

TEST(TransactionOperations, RealSourcesGiveFreshNoncesAndTheCurrentTime) {
  // FakeLedgerClient is built directly rather than through fixed_client, so the default nonce and
  // clock sources are used.
  FakeLedgerClient client(key_signer(Signature::ED25519));
  auto before = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  ASSERT_TRUE(client.freeze_account(account(k_leaf), true, ""));
  ASSERT_TRUE(client.freeze_account(account(k_leaf), true, ""));
  auto after = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
  auto envelopes = client.envelopes();
  ASSERT_EQ(envelopes.size(), 2u);
  auto first = protos::decode<sdk::transaction::TransactionRequestPayload>(envelopes[0].payload());
  auto second = protos::decode<sdk::transaction::TransactionRequestPayload>(envelopes[1].payload());
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->nonce(), second->nonce());
  // Timestamps are in microseconds since the epoch, and both sends must fall between the two clock
  // readings taken around them.
  EXPECT_GE(first->timestamp(), static_cast<std::uint64_t>(before));
  EXPECT_LE(second->timestamp(), static_cast<std::uint64_t>(after));
}

TEST(TransactionOperations, ResultsComeFromTheAnswer) {
  auto client = fixed_client(key_signer(Signature::ED25519));
  sdk::transaction::TransactionResponse answer;
  answer.set_tx_id(77);
  answer.set_account_created(k_leaf);
  // An empty transfer_committed message is present, and its presence alone is what commit_transfer
  // reports as committed.
  answer.mutable_transfer_committed();
  answer.mutable_token()->mutable_data()->set_id(5);
  client->on_create_transaction = [&](const sdk::RequestEnvelope&) { return answer; };

  auto created = client->create_account(to_create_ledger_account(AccountBuilder()), "");
  ASSERT_TRUE(created);
  EXPECT_EQ(created->tx_id, 77u);
  EXPECT_EQ(created->account_id, account(k_leaf));

  auto committed = client->commit_transfer(1, true, "");
  ASSERT_TRUE(committed);
  EXPECT_EQ(committed->tx_id, 77u);
  EXPECT_TRUE(committed->committed);

  auto token = client->create_token(account(k_leaf), 1, std::nullopt, "");
  ASSERT_TRUE(token);
  ASSERT_TRUE(token->token.has_value());
  EXPECT_EQ(token->token->data().id(), 5u);

  // An answer with only a tx id gives committed false and no token, while the tx id is still
  // passed through.
  sdk::transaction::TransactionResponse bare;
  bare.set_tx_id(78);
  client->on_create_transaction = [&](const sdk::RequestEnvelope&) { return bare; };
  auto uncommitted = client->commit_transfer(1, false, "");
  ASSERT_TRUE(uncommitted);
  EXPECT_FALSE(uncommitted->committed);
  auto no_token = client->create_token(account(k_leaf), 1, std::nullopt, "");
  ASSERT_TRUE(no_token);
  EXPECT_EQ(no_token->tx_id, 78u);
  EXPECT_FALSE(no_token->token.has_value());
}

// The ledger answers without an error, but create_account still rejects a malformed new account
// id. The one envelope shows the request was already sent.
TEST(TransactionOperations, CreateAccountChecksTheNewIdAlthoughTheLedgerAccepted) {
  struct Case {
    std::string_view name;
    std::string account_created;
    AccountIdError want;
  };
  const Case cases[] = {
      {"empty", "", AccountIdError::InvalidLen},
      {"fifteen bytes", k_short, AccountIdError::InvalidLen},
      {"bad depth", k_deep, AccountIdError::InvalidDepth},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = fixed_client(key_signer(Signature::ED25519));
    client->on_create_transaction = [&](const sdk::RequestEnvelope&) {
      sdk::transaction::TransactionResponse answer;
      answer.set_tx_id(3);
      answer.set_account_created(c.account_created);
      return Result<sdk::transaction::TransactionResponse>(answer);
    };
    auto created = create_account(*client, {AccountBuilder(), ""});
    ASSERT_FALSE(created);
    ASSERT_EQ(created.error().kind(), QelError::Kind::InvalidAccountId);
    EXPECT_EQ(*created.error().get_if<AccountIdError>(), c.want);
    EXPECT_EQ(client->envelopes().size(), 1u);
  }
}

TEST(TransactionOperations, ALedgerRefusalPassesUpUnchanged) {
  auto client = fixed_client(key_signer(Signature::ED25519));
  sdk::transaction::TransactionError refusal;
  refusal.set_code(sdk::transaction::TransactionError::INSUFFICIENT_BALANCE);
  refusal.set_message("balance too low");
  client->on_create_transaction = [&](const sdk::RequestEnvelope&) {
    sdk::transaction::TransactionResponse answer;
    answer.set_tx_id(9);
    *answer.mutable_error() = refusal;
    return Result<sdk::transaction::TransactionResponse>(answer);
  };
  // The refusal inside the answer comes back as the error, equal to QelError built from the same
  // refusal.
  auto result = transfer(*client, {two_steps(), ""});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), QelError(refusal));
}

TEST(TransactionOperations, CreateTokenNeedsASignerEvenWithAnAddress) {
  auto client = fixed_client(std::nullopt);
  // An explicit address does not stand in for the signer: the write still fails before any call.
  auto result = client->create_token(account(k_leaf), 7, std::string("addr"), "");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), QelError::Kind::NoSigner);
  EXPECT_TRUE(client->calls().empty());
}

TEST(TransactionOperations, FreeFunctionsSignAnyKindAndSendTheSignedBytes) {
  auto client = fixed_client(key_signer(Signature::ED25519));
  sdk::transaction::ReleaseLock release;
  release.set_lock_id("L");
  // signed_transaction builds and signs the request without sending it; ReleaseLock is encoded as
  // field 103 of the data.
  auto signed_request = signed_transaction(*client, release, "x");
  ASSERT_TRUE(signed_request);
  EXPECT_EQ(encode_hex(signed_request->payload),
            encode_hex(expected_payload("x", pb::msg(103, pb::str(1, "L")))));
  EXPECT_EQ(signed_request->request.data().release_lock().lock_id(), "L");
  std::string signed_bytes = signed_request->payload;
  // create_transaction sends the request as already signed, so the envelope carries the same bytes
  // that were signed.
  ASSERT_TRUE(create_transaction(*client, std::move(*signed_request)));
  ASSERT_EQ(client->envelopes().size(), 1u);
  EXPECT_EQ(client->envelopes()[0].payload(), signed_bytes);
}

}  // namespace
}  // namespace qel::test_support
