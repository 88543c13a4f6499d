// `qel endorse contract`: endorsements added to a contract file by one signer after another.

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "protos/src/codec.h"
#include "protos/src/verify.h"
#include "sdk/metadata.pb.h"
#include "codecs/src/hex.h"
#include "sdk/transaction/transaction.pb.h"
#include "tests/e2e/fresh_key_sandbox.h"

namespace qel::test_support {
namespace {

using sdk::metadata::Contract;

// Uppercase hex of the SHA-256 of the given bytes, matching the id the endorse command prints; the
// tests hash the contract's transactions bytes, not the whole file.
std::string upper_hex_sha256(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex = encode_hex(std::string(reinterpret_cast<char*>(digest), sizeof digest));
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

std::string transfers_bytes() {
  sdk::transaction::CreateLedgerTransfers transfers;
  auto* transfer = transfers.add_transfers();
  // Every endorsement checked below carries this ledger id, so the endorse command takes it from
  // the transfers being endorsed.
  transfer->set_ledger_id("usd.qel");
  transfer->set_nonce(7);
  transfers.set_valid_until(1'700'000'000'000'000);
  return protos::encode(transfers);
}

Contract read_contract(const std::filesystem::path& path) {
  // A missing file is read as empty bytes before decoding.
  return protos::decode<Contract>(read_file(path).value_or("")).value();
}

TEST(EndorseE2e, TwoSignersEndorseOneAfterTheOther) {
  FreshKeySandbox s;
  const signing::Ed25519 second = s.write_key("second.der");
  Contract proposal;
  proposal.set_transactions(transfers_bytes());
  s.sandbox.write("proposal.bin", protos::encode(proposal));
  const std::string id = upper_hex_sha256(proposal.transactions());

  const ChildResult first = s.sandbox.run(
      {"-k", "key.der", "endorse", "contract", "--path", "proposal.bin", "-o", "endorsed.bin"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "Endorsed contract " + id + "\n");
  EXPECT_EQ(first.err, "");
  // The input file is left untouched; only the output file gains the endorsement.
  EXPECT_EQ(read_contract(s.sandbox.work() / "proposal.bin").endorsements_size(), 0);

  // The second signer writes over the file it reads.
  const ChildResult again = s.sandbox.run(
      {"-k", "second.der", "e", "c", "--path", "endorsed.bin", "--output", "endorsed.bin"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "Endorsed contract " + id + "\n");

  const Contract endorsed = read_contract(s.sandbox.work() / "endorsed.bin");
  EXPECT_EQ(endorsed.transactions(), proposal.transactions());
  ASSERT_EQ(endorsed.endorsements_size(), 2);
  // Endorsements stay in signing order, and each one verifies over the transactions bytes.
  EXPECT_EQ(endorsed.endorsements(0).ledger_id(), "usd.qel");
  EXPECT_EQ(endorsed.endorsements(0).signature().public_key(), s.public_key());
  EXPECT_EQ(endorsed.endorsements(1).ledger_id(), "usd.qel");
  EXPECT_EQ(endorsed.endorsements(1).signature().public_key(), second.public_key());
  for (const auto& endorsement : endorsed.endorsements()) {
    EXPECT_TRUE(protos::verify(endorsement.signature(), proposal.transactions()));
  }

  // A signer whose endorsement is there already changes nothing.
  const std::string before = read_file(s.sandbox.work() / "endorsed.bin").value();
  const ChildResult repeated = s.sandbox.run(
      {"-k", "key.der", "endorse", "contract", "--path", "endorsed.bin", "-o", "other.bin"});
  // An existing endorsement by the same key ends the run with status 0, writes no output file and
  // leaves the input byte for byte the same.
  EXPECT_EQ(repeated.status, 0);
  EXPECT_EQ(repeated.out, "Contract " + id + " is already endorsed by you\n");
  EXPECT_FALSE(std::filesystem::exists(s.sandbox.work() / "other.bin"));
  EXPECT_EQ(read_file(s.sandbox.work() / "endorsed.bin"), before);
}

TEST(EndorseE2e, RefusalsAndAnEmptyProposal) {
  FreshKeySandbox s;
  s.sandbox.write("empty.bin", "");
  s.sandbox.write("bad.bin", "\xff\xff");
  // Signed by the fixture's key under a different ledger id; the case below shows the key alone
  // decides whether the contract counts as already endorsed.
  Contract mine;
  mine.set_transactions("t");
  auto* endorsement = mine.add_endorsements();
  endorsement->set_ledger_id("another.ledger");
  *endorsement->mutable_signature() = s.key().sign_payload("t").value();
  s.sandbox.write("mine.bin", protos::encode(mine));
  // The cases show the order of checks: the output path is required before the file is read
  // (missing.bin is never reported), and the file is decoded before a signer is asked for, since
  // bad.bin fails with no key given.
  const QelCase cases[] = {
      {"no output", {"endorse", "contract", "--path", "missing.bin"}, 1, "",
       {"error: No output path specified"}},
      {"not a contract, before the missing signer",
       {"endorse", "contract", "--path", "bad.bin", "-o", "out.bin"}, 1, "",
       {"error: invalid contract file: bad.bin"}},
      {"no signer", {"endorse", "contract", "--path", "empty.bin", "-o", "out.bin"}, 1, "",
       {"error: signer missing"}},
      {"endorsed by the same key under another ledger id",
       {"-k", "key.der", "endorse", "contract", "--path", "mine.bin", "-o", "out.bin"}, 0,
       "Contract " + upper_hex_sha256("t") + " is already endorsed by you\n", {}},
      {"an empty proposal",
       {"-k", "key.der", "endorse", "contract", "--path", "empty.bin", "-o", "out.bin"}, 0,
       "Endorsed contract " + upper_hex_sha256("") + "\n", {}},
  };
  expect_runs(s.sandbox, cases);
  // Only the empty-proposal case writes out.bin, so it holds one endorsement, signed over empty
  // transactions bytes.
  const Contract out = read_contract(s.sandbox.work() / "out.bin");
  ASSERT_EQ(out.endorsements_size(), 1);
  EXPECT_TRUE(protos::verify(out.endorsements(0).signature(), ""));
}

}  // namespace
}  // namespace qel::test_support
