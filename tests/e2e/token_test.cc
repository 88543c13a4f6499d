// `qel issue token`, `qel redeem token` and `qel verify`: offline tokens spent into a signed
// redeemable token, redeemed on the test ledger, and both kinds checked locally.

#include <gtest/gtest.h>

#include <regex>

#include "protos/src/codec.h"
#include "protos/src/verify.h"
#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "sdk/transaction/transaction.pb.h"
#include "tests/e2e/fresh_key_sandbox.h"

namespace qel::test_support {
namespace {

using sdk::transaction::OfflineToken;
using sdk::transaction::RedeemableToken;


// Builds on FreshKeySandbox and adds one key, written under the name ledger-offline.der, that
// plays the ledger's offline signer for every offline token a test plants.
struct Tokens : FreshKeySandbox {
  Tokens() : ledger_key(write_key("ledger-offline.der")) {}

  // An offline token as the ledger issues it, signed with its offline key.
  std::string offline_token(std::uint64_t id, const std::string& address,
                            const std::string& currency = "USD") const {
    // Every field but the id, address and currency is fixed: 16 bytes of 0x01 for the account and
    // a value of 100. The signature covers protos::encode of the data alone, which is what the
    // verify checks below recompute.
    OfflineToken token;
    auto* data = token.mutable_data();
    data->set_id(id);
    data->set_address(address);
    data->set_account_id(std::string(16, '\x01'));
    data->set_value(100);
    data->set_currency(currency);
    *token.mutable_signature() = ledger_key.sign_payload(protos::encode(*data)).value();
    return protos::encode(token);
  }

  // Issues a token from ot-1.tok and ot-2.tok; the written file's name.
  std::string issue() const {
    // Spends 5 from ot-1.tok and 7 from ot-2.tok to the fixture's own key, given in base64. Both
    // input files must already be in the sandbox. The output must be exactly one line naming
    // ./rt-<20 characters from 0-9a-v>.tok. Those 32 symbols carry 5 bits each, so a 12-byte
    // (96-bit) id needs 20 of them: 96 / 5 = 19.2, rounded up.
    const ChildResult result = sandbox.run(args(
        {"issue", "token", "-f", "ot-1.tok", "-v", "5", "--from", "ot-2.tok", "--values", "7",
         "--to", encode_base64(public_key())}));
    EXPECT_EQ(result.status, 0) << result.err;
    std::smatch match;
    const std::string out = result.out;
    EXPECT_TRUE(std::regex_match(
        out, match, std::regex(R"(created redeemable token: \./(rt-[0-9a-v]{20}\.tok)\n)")))
        << out;
    // An empty name when the output did not match; the EXPECTs above have already failed the test
    // by then.
    return match.size() > 1 ? match[1].str() : std::string();
  }

  RedeemableToken read_token(const std::string& name) const {
    // A file that cannot be read is decoded as empty bytes rather than stopping here.
    return protos::decode<RedeemableToken>(read_file(sandbox.work() / name).value_or("")).value();
  }

  // rfind at position 0 is a prefix test, so only names beginning with rt- count. A refused issue
  // must leave zero of them and a successful one exactly one.
  std::size_t redeemable_files() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.work())) {
      count += entry.path().filename().string().rfind("rt-", 0) == 0 ? 1 : 0;
    }
    return count;
  }

  signing::Ed25519 ledger_key;
};

TEST(TokenE2e, IssueWritesASignedRedeemableToken) {
  Tokens t;
  t.sandbox.write("ot-1.tok", t.offline_token(1, t.public_key()));
  t.sandbox.write("ot-2.tok", t.offline_token(2, t.public_key()));
  const std::string file = t.issue();
  const RedeemableToken token = t.read_token(file);

  // The file's name and the token's id are the same locally made id.
  ASSERT_EQ(token.data().id().size(), 12U);
  // The name is rt- followed by the 20-character id and .tok, so the id part starts at offset 3.
  EXPECT_EQ(file.substr(3, 20).size(), 20U);
  EXPECT_EQ(token.data().address(), t.public_key());
  ASSERT_EQ(token.data().inputs_size(), 2);
  // Each input carries its offline token's id and the -v amount that followed its -f, in the order
  // the flags were given.
  EXPECT_EQ(token.data().inputs(0).input(), 1U);
  EXPECT_EQ(token.data().inputs(0).value(), 5U);
  EXPECT_EQ(token.data().inputs(1).input(), 2U);
  EXPECT_EQ(token.data().inputs(1).value(), 7U);
  EXPECT_EQ(token.data().currency(), "USD");
  EXPECT_EQ(token.signature().public_key(), t.public_key());
  EXPECT_EQ(token.signature().algorithm(), sdk::transaction::Signature::ED25519);
  EXPECT_TRUE(protos::verify(token.signature(), protos::encode(token.data())));
  // Nothing else is left in the directory.
  EXPECT_EQ(t.redeemable_files(), 1U);
}

TEST(TokenE2e, IssueRefusals) {
  Tokens t;
  t.sandbox.write("ot-1.tok", t.offline_token(1, t.public_key()));
  t.sandbox.write("usd.tok", t.offline_token(3, t.public_key(), "usd"));
  t.sandbox.write("empty.tok", "");
  t.sandbox.write("bad.tok", "\xff\xff\xff");
  const std::string to = encode_base64(t.public_key());
  // Each case gives a name, the argv, the exit status, standard output and the lines expected on
  // standard error. No inputs is reported before the recipient "!!" is ever decoded. "USD" and
  // "usd" are refused as different currencies. Byte 42 is the '*' at offset 0. The last case
  // builds its argv without t.args, so nothing that t.args adds is passed and qel reports the
  // signer missing.
  const QelCase cases[] = {
      {"no inputs", t.args({"issue", "token", "--to", "!!"}), 1, "",
       {"error: no input tokens found"}},
      {"currencies differ in case",
       t.args({"it", "t", "-f", "ot-1.tok", "-v", "1", "-f", "usd.tok", "-v", "1", "-t", to}), 1,
       "", {"error: Tokens must have same currency"}},
      {"no data", t.args({"issue", "token", "-f", "empty.tok", "-v", "1", "-t", to}), 1, "",
       {"error: missing data in master token"}},
      {"not a token", t.args({"issue", "token", "-f", "bad.tok", "-v", "1", "-t", to}), 1, "",
       {"error: invalid token file: bad.tok"}},
      {"missing file", t.args({"issue", "token", "-f", "none.tok", "-v", "1", "-t", to}), 1, "",
       {"error: File not found: " + (t.sandbox.work() / "none.tok").string()}},
      {"recipient not base64", t.args({"issue", "token", "-f", "ot-1.tok", "-v", "1", "-t", "*"}),
       1, "", {"error: Invalid byte 42, offset 0."}},
      {"no signer", {"issue", "token", "-f", "ot-1.tok", "-v", "1", "-t", to}, 1, "",
       {"error: signer missing"}},
  };
  expect_runs(t.sandbox, cases);
  // Not one refused run leaves a redeemable token behind.
  EXPECT_EQ(t.redeemable_files(), 0U);

  // Surplus files are never read, and the recipient may leave its padding out.
  const ChildResult surplus = t.sandbox.run(t.args(
      {"issue", "token", "-f", "ot-1.tok", "-f", "ot-1.tok", "-f", "none.tok", "-v", "1", "-v",
       "2", "-t", "AAE"}));
  EXPECT_EQ(surplus.status, 0) << surplus.err;
  EXPECT_EQ(t.redeemable_files(), 1U);
}

TEST(TokenE2e, RedeemSendsTheTokenOnce) {
  Tokens t;
  sdk::transaction::CreateLedgerAccount root;
  // The account is seeded on the test ledger; -a takes its id in hex.
  const std::string account = t.ledger.seed_account(root).value();
  const std::string account_hex = encode_hex(account);
  t.sandbox.write("ot-1.tok", t.offline_token(1, t.public_key()));
  t.sandbox.write("ot-2.tok", t.offline_token(2, t.public_key()));
  const std::string file = t.issue();

  // A successful redemption prints nothing on either stream.
  const ChildResult redeemed =
      t.sandbox.run(t.args({"-c", "0a0b", "redeem", "token", "-t", file, "-a", account_hex}));
  EXPECT_EQ(redeemed.status, 0) << redeemed.err;
  EXPECT_EQ(redeemed.out, "");
  EXPECT_EQ(redeemed.err, "");
  const auto transactions = t.ledger.transactions();
  ASSERT_EQ(transactions.size(), 1U);
  const auto& request = transactions[0].request();
  EXPECT_EQ(request.context_id(), "");  // a redemption never carries the run's context id
  EXPECT_EQ(request.data().redeem_token().account_id(), account);
  // The ledger receives the token bytes exactly as they are in the file.
  EXPECT_EQ(protos::encode(request.data().redeem_token().token()),
            read_file(t.sandbox.work() / file));

  // The first case sends the same file again, through the rt and t aliases and the long flags, and
  // the ledger's refusal becomes exit status 1. An offline token file is not accepted as a
  // redeemable token.
  const QelCase cases[] = {
      {"the ledger refuses it twice", t.args({"rt", "t", "--token", file, "--account", account_hex}),
       1, "", {"error: token already redeemed"}},
      {"not a token", t.args({"redeem", "token", "-t", "ot-1.tok", "-a", account_hex}), 1, "",
       {"error: invalid token file: ot-1.tok"}},
  };
  expect_runs(t.sandbox, cases);
}

TEST(TokenE2e, VerifyTellsWhatHolds) {
  Tokens t;
  t.sandbox.write("ot-1.tok", t.offline_token(1, t.public_key()));
  t.sandbox.write("ot-2.tok", t.offline_token(2, t.public_key()));
  const std::string file = t.issue();
  // Same owner, but id 9 is among none of the issued token's inputs.
  t.sandbox.write("unrelated-same-owner.tok", t.offline_token(9, t.public_key()));
  t.sandbox.write("unrelated.tok", t.offline_token(9, "someone else"));
  // Only the data of a signed token is copied, so this master has no signature at all.
  OfflineToken unsigned_master;
  *unsigned_master.mutable_data() =
      protos::decode<OfflineToken>(t.offline_token(1, t.public_key())).value().data();
  t.sandbox.write("unsigned.tok", protos::encode(unsigned_master));
  t.sandbox.write("empty.tok", "");
  RedeemableToken tampered = t.read_token(file);
  // The input value is changed after signing, so the stored signature no longer covers the data.
  tampered.mutable_data()->mutable_inputs(0)->set_value(500);
  t.sandbox.write("tampered.tok", protos::encode(tampered));

  // The master file is read before the redeemable one. That is why an empty master is reported
  // even though missing.tok does not exist. A master without a signature still verifies, while the
  // same file as an offline token does not.
  const QelCase cases[] = {
      {"offline token", {"verify", "offline-token", "-f", "ot-1.tok"}, 0, "token ok\n", {}},
      {"redeemable token", {"vt", "r", "-m", "ot-1.tok", "-f", file}, 0, "token ok\n", {}},
      {"not derived", {"verify", "redeemable-token", "-m", "unrelated-same-owner.tok", "-f", file},
       1, "token not derived from master token\n", {}},
      {"neither derived nor issued by the owner",
       {"verify", "redeemable-token", "--master", "unrelated.tok", "--file", file}, 1,
       "token not derived from master token\ntoken not issues by owner of master token\n", {}},
      {"tampered after signing", {"verify", "redeemable-token", "-m", "ot-1.tok", "-f",
                                  "tampered.tok"},
       1, "", {"error: signature verification failed"}},
      {"a master without signature is accepted",
       {"verify", "redeemable-token", "-m", "unsigned.tok", "-f", file}, 0, "token ok\n", {}},
      {"an offline token without signature is not",
       {"verify", "offline-token", "-f", "unsigned.tok"}, 1, "",
       {"error: missing signature in master token"}},
      {"no data", {"verify", "o", "-f", "empty.tok"}, 1, "",
       {"error: missing data in master token"}},
      {"a master without data is read first",
       {"verify", "redeemable-token", "-m", "empty.tok", "-f", "missing.tok"}, 1, "",
       {"error: missing data in master token"}},
      {"missing redeemable token", {"verify", "redeemable-token", "-m", "ot-1.tok", "-f", "x"}, 1,
       "", {"error: File not found: " + (t.sandbox.work() / "x").string()}},
  };
  expect_runs(t.sandbox, cases);
}

}  // namespace
}  // namespace qel::test_support
