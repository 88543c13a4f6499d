// `qel run FILE migration`: create commands as document operations, sent in file order and
// halved while the ledger finds them too large; what the ledger recorded of each request, and
// the dry run's entries.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "protos/src/codec.h"
#include "protos/src/insert.h"
#include "protos/src/service_methods.h"
#include "sdk/document.pb.h"
#include "sdk/model/model.pb.h"
#include "sdk/tests/golden.h"
#include "tests/e2e/create_fixture.h"

namespace qel::test_support {
namespace {

class MigrationE2e : public CreateE2e {
 protected:
  // Writes a migration file of `count` account-metadata creates named "m0", "m1", ..., each with
  // an id of its own; the file's name.
  std::string write_creates(std::size_t count) const {
    std::string file;
    for (std::size_t i = 0; i < count; ++i) file += create_line(i);
    sandbox.write("migration.yaml", file);
    return "migration.yaml";
  }
  static std::string uuid_of(std::size_t i) {
    return "00000000-0000-4000-8000-00000000000" + std::to_string(i);
  }
  static std::string create_line(std::size_t i) {
    return "- create: {accountMetadata: {id: " + uuid_of(i) + ", name: m" + std::to_string(i) +
           "}}\n";
  }

  // The number of operations of each document transaction the ledger was sent, refused or not.
  std::vector<int> sent_sizes() const {
    std::vector<int> sizes;
    for (const auto& call : ledger.calls()) {
      if (call.method != "/qel.sdk.QelTxService/CreateTransaction") continue;
      auto envelope = protos::decode<sdk::RequestEnvelope>(call.request);
      auto payload = protos::decode<sdk::transaction::TransactionRequestPayload>(
          envelope.value_or(sdk::RequestEnvelope()).payload());
      sizes.push_back(payload.value_or(sdk::transaction::TransactionRequestPayload())
                          .data()
                          .document_operations()
                          .operations_size());
    }
    return sizes;
  }

  // The names of the account-metadata documents each accepted transaction inserted.
  std::vector<std::vector<std::string>> recorded_names() const {
    std::vector<std::vector<std::string>> found;
    for (const auto& tx : ledger.transactions()) {
      if (tx.response().has_error()) continue;
      std::vector<std::string> names;
      for (const auto& op : tx.request().data().document_operations().operations()) {
        auto metadata =
            protos::decode<sdk::model::AccountMetadata>(op.insert_document().document());
        if (!metadata) {
          names.push_back("<not account metadata>");
          continue;
        }
        names.push_back(metadata->name());
        EXPECT_EQ(metadata->owner(), signer_key);
      }
      found.push_back(names);
    }
    return found;
  }

  ChildResult migrate(const std::string& file) const { return qel({"run", file, "migration"}); }

  // The one line of a transaction whose connection was lost after it went out.
  std::string lost_line() const {
    return "error: connection lost after the request was sent for url (" + ledger.http_address() +
           "ledger/api/v1/transaction); the ledger may have applied it";
  }

  bool over_http() const { return GetParam() == Transport::http; }
  // Over HTTP a refused request is not told apart as too large: the run ends with the ledger's
  // refusal, and nothing is halved or recorded.
  void expect_refused_whole(const ChildResult& result) const {
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    ASSERT_EQ(result.err_lines().size(), 1u) << result.err;
    EXPECT_EQ(result.err_lines()[0].rfind("error: ", 0), 0u);
    EXPECT_TRUE(recorded_names().empty());
  }
};

using Chunks = std::vector<std::vector<std::string>>;

TEST_P(MigrationE2e, AcceptedWholeAsOneTransactionInFileOrder) {
  sandbox.write("mixed.yaml", create_line(0) + "- create: {accountSet: {accounts: [" + alice_hex +
                                  ", " + bob_hex +
                                  "]}}\n"
                                  "- create: {collectionMetadata: {name: people, descriptor: "
                                  "qel.sdk.model.AccountMetadata}}\n" +
                                  create_line(1));
  const ChildResult result = qel({"-c", "c0ffee", "run", "mixed.yaml", "migration"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(transaction_count(), 1u);
  const auto payload = last_payload();
  EXPECT_EQ(payload.context_id(), "\xc0\xff\xee");
  const auto& ops = payload.data().document_operations().operations();
  ASSERT_EQ(ops.size(), 4);
  EXPECT_EQ(ops[0].insert_document().collection(), "account-metadata");
  const auto set = protos::decode<sdk::model::AccountSet>(ops[1].insert_document().document());
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->owner(), signer_key);
  EXPECT_EQ(std::vector<std::string>(set->accounts().begin(), set->accounts().end()),
            (std::vector<std::string>{alice, bob}));
  EXPECT_EQ(ops[2].insert_collection().name(), "people");
  EXPECT_EQ(ops[2].insert_collection().descriptor_name(), "qel.sdk.model.AccountMetadata");
  EXPECT_EQ(ops[2].insert_collection().index_metadata_size(), 0);
  EXPECT_EQ(
      protos::decode<sdk::model::AccountMetadata>(ops[3].insert_document().document())->name(),
      "m1");
  EXPECT_FALSE(last_response().has_error());
}

// Five operations where the ledger takes two at most: 5 is refused, 2 lands, 3 is refused,
// then 1 and 2 land, in file order.
TEST_P(MigrationE2e, TooLargeRequestsAreHalvedFirstHalfFirst) {
  ledger.faults().set_document_operation_limit(2);
  const ChildResult result = migrate(write_creates(5));
  if (over_http()) return expect_refused_whole(result);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_EQ(sent_sizes(), (std::vector<int>{5, 2, 3, 1, 2}));
  EXPECT_EQ(recorded_names(), (Chunks{{"m0", "m1"}, {"m2"}, {"m3", "m4"}}));
}

TEST_P(MigrationE2e, ASingleOperationStillTooLargeEndsTheRun) {
  ledger.faults().set_document_operation_limit(0);
  const ChildResult result = migrate(write_creates(5));
  if (over_http()) return expect_refused_whole(result);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err_lines(),
            std::vector<std::string>{"error: migration request is too large even for a single "
                                     "operation: too many document operations in one transaction"});
  EXPECT_EQ(sent_sizes(), (std::vector<int>{5, 2, 1}));
  EXPECT_TRUE(recorded_names().empty());
}

// A chunk over the ledger's 4 MiB bound for one gRPC message: the ledger's gRPC server refuses
// it in gRPC's own words ("Received message larger than max"), in place of an answer, and that
// refusal is the ledger's: the chunk is halved. Its HTTP face takes the whole chunk.
TEST_P(MigrationE2e, AChunkOverTheLedgersMessageBoundIsHalved) {
  const std::string name(800'000, 'n');
  std::string file;
  for (std::size_t i = 0; i < 6; ++i) {
    file += "- create: {accountMetadata: {id: " + uuid_of(i) + ", name: " + name + "}}\n";
  }
  sandbox.write("large.yaml", file);
  const ChildResult result = migrate("large.yaml");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  // The gRPC server refuses the whole chunk before the ledger sees it.
  EXPECT_EQ(sent_sizes(), over_http() ? std::vector<int>({6}) : std::vector<int>({3, 3}));
  EXPECT_EQ(transaction_count(), over_http() ? 1u : 2u);
}

// The ledger applies the chunk, and its answer is over the client's 4 MiB bound (a middlebox or a
// faulty ledger added an unknown field). gRPC refuses it with RESOURCE_EXHAUSTED, which is not
// the ledger finding the request too large: the run ends there, the chunk sent once and applied
// once, and over gRPC the line says that the ledger may have applied it. Over HTTP the same
// answer ends the run at the body's bound.
TEST_P(MigrationE2e, AnAnswerOverTheBoundEndsTheRunWithTheChunkSentOnce) {
  const std::string metadata = "- cmd: {accountMetadata: {id: ";
  const struct {
    const char* name;
    std::string file;
    int operations;
  } cases[] = {
      {"four creates, an update and a delete",
       create_line(0) + create_line(1) + create_line(2) + create_line(3) + metadata + uuid_of(0) +
           ", name: renamed}}\n" + metadata + uuid_of(1) + "}}\n",
       6},
      {"one create", create_line(4), 1},
  };
  const std::size_t answer_size = std::size_t{5} << 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox.write("padded.yaml", c.file);
    const std::size_t sent_before = sent_sizes().size();
    const std::size_t applied_before = transaction_count();
    ledger.faults().add(std::string(protos::k_tx_create_transaction.path), padded_to(answer_size));
    const ChildResult result = migrate("padded.yaml");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    const std::vector<int> sent = sent_sizes();
    EXPECT_EQ(std::vector<int>(sent.begin() + static_cast<std::ptrdiff_t>(sent_before), sent.end()),
              std::vector<int>{c.operations});
    EXPECT_EQ(transaction_count(), applied_before + 1);
    EXPECT_FALSE(last_response().has_error());
    EXPECT_EQ(result.err_lines(),
              std::vector<std::string>{
                  over_http() ? "error: response body larger than the 4 MiB bound for url (" +
                                    ledger.http_address() +
                                    "ledger/api/v1/transaction); the ledger may have applied it"
                              : "error: Received message larger than max (" +
                                    std::to_string(answer_size) +
                                    " vs. 4194304); the ledger may have applied it"});
  }
}

// A document of the chunk exists already: the chunk is halved, the existing one is named in a
// warning, and the others land.
TEST_P(MigrationE2e, AnExistingDocumentIsSkippedAndTheOthersLand) {
  ASSERT_EQ(qel({"create", "account-metadata", "--id", uuid_of(1), "--name", "first"}).status, 0);
  const std::size_t before = ledger.transactions().size();
  const ChildResult result = migrate(write_creates(3));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err_lines(),
            std::vector<std::string>{"warning: migration command 2 (insert into "
                                     "account-metadata) already exists; counted as done"});
  const Chunks all = recorded_names();
  EXPECT_EQ(Chunks(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (Chunks{{"m0"}, {"m2"}}));
}

// Over HTTP the connection of the second request is reset once the ledger has applied it: the
// run ends there with one error line, and the request is not sent again on a new connection
// (where it would read as an existing document, or land twice).
TEST_P(MigrationE2e, ARequestIsSentOnceWhateverHappensToItsConnection) {
  if (!over_http()) GTEST_SKIP() << "the reset is scripted on the ledger's HTTP face";
  ASSERT_EQ(qel({"create", "account-metadata", "--id", uuid_of(1), "--name", "first"}).status, 0);
  const std::size_t before = ledger.transactions().size();
  const std::string path(protos::k_tx_create_transaction.path);
  ledger.faults().add(path, delay_by(std::chrono::milliseconds(0)));  // the first is served
  ledger.faults().add(path, serve_then_reset());
  const ChildResult result = migrate(write_creates(3));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{lost_line()});
  EXPECT_EQ(sent_sizes(), (std::vector<int>{1, 3, 1}));
  const Chunks all = recorded_names();
  EXPECT_EQ(Chunks(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
            (Chunks{{"m0"}}));
}

// The ledger applies the run's first transaction, on the connection opened for it, and the
// connection then ends (reset, or closed) without an answer: the same one line, and the
// document is stored once.
TEST_P(MigrationE2e, AFreshConnectionEndingWithoutAnAnswerEndsTheRunWithTheDocumentStoredOnce) {
  if (!over_http()) GTEST_SKIP() << "the lost answer is scripted on the ledger's HTTP face";
  const std::string path(protos::k_tx_create_transaction.path);
  const Fault faults[] = {serve_then_reset(), serve_then_close()};
  for (std::size_t i = 0; i < std::size(faults); ++i) {
    SCOPED_TRACE(i);
    ledger.faults().add(path, faults[i]);
    const std::size_t before = recorded_names().size();
    sandbox.write("one.yaml", create_line(i));
    const ChildResult result = migrate("one.yaml");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{lost_line()});
    const Chunks all = recorded_names();
    EXPECT_EQ(Chunks(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              (Chunks{{"m" + std::to_string(i)}}));
  }
}

// A server that gives up each kept connection without saying "Connection: close": it closes
// it right after the answer, or reads the next request on it and closes it unanswered (the
// request lost the race with the close). A migration halved around a document that exists
// already and a batch of 40 reads both run to the end; each transaction reaches the ledger
// once, each document lands once, and the batch prints what it prints over kept connections.
TEST_P(MigrationE2e, ConnectionsTheServerGivesUpAfterEachAnswerFailNothing) {
  if (!over_http()) GTEST_SKIP() << "the closing is scripted on the ledger's HTTP face";
  const auto id = [](int mode, int i) {
    return "00000000-0000-4000-8000-0000000000" + std::to_string(mode) + std::to_string(i);
  };
  const std::string get_path(protos::k_query_get_account_metadata.path);
  const auto get_calls = [&] {
    std::size_t count = 0;
    for (const auto& call : ledger.calls()) count += call.method == get_path ? 1 : 0;
    return count;
  };
  std::string reference;
  for (const auto after : {HttpReply::AfterAnswer::Keep, HttpReply::AfterAnswer::Close,
                           HttpReply::AfterAnswer::DropNextRequest}) {
    const int mode = static_cast<int>(after);
    SCOPED_TRACE(mode);
    ledger.faults().set_http_after_answer(after);
    ASSERT_EQ(qel({"create", "account-metadata", "--id", id(mode, 3), "--name", "first"}).status,
              0);
    std::string file;
    std::string batch;
    for (int i = 0; i < 8; ++i) {
      file += "- create: {accountMetadata: {id: " + id(mode, i) + ", name: m" +
              std::to_string(i) + "}}\n";
    }
    for (int i = 0; i < 40; ++i) {
      batch += "- cmd: {accountMetadata: {id: " + id(mode, i % 8) + ", format: Json}}\n";
    }
    sandbox.write("migration.yaml", file);
    sandbox.write("batch.yaml", batch);

    const std::size_t sent_before = sent_sizes().size();
    const std::size_t before = recorded_names().size();
    const ChildResult migrated = migrate("migration.yaml");
    EXPECT_EQ(migrated.status, 0) << migrated.err;
    EXPECT_EQ(migrated.err_lines(),
              std::vector<std::string>{"warning: migration command 4 (insert into "
                                       "account-metadata) already exists; counted as done"});
    const std::vector<int> sent = sent_sizes();
    EXPECT_EQ(std::vector<int>(sent.begin() + static_cast<std::ptrdiff_t>(sent_before), sent.end()),
              (std::vector<int>{8, 4, 2, 2, 1, 1, 4}));
    const Chunks all = recorded_names();
    EXPECT_EQ(Chunks(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
              (Chunks{{"m0", "m1"}, {"m2"}, {"m4", "m5", "m6", "m7"}}));

    const std::size_t gets_before = get_calls();
    const ChildResult read = qel({"run", "batch.yaml", "batch"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.err, "");
    EXPECT_EQ(get_calls() - gets_before, 40u);
    // The same records but for their ids, which differ from mode to mode.
    std::string shown = read.out;
    for (std::size_t at; (at = shown.find(id(mode, 0).substr(0, 34))) != std::string::npos;) {
      shown.replace(at, 36, "ID");
    }
    if (after == HttpReply::AfterAnswer::Keep) reference = shown;
    EXPECT_EQ(shown, reference);
    EXPECT_NE(shown.find("\"m7\""), std::string::npos);
  }
}

// Every command is converted before anything is sent: the refusal of the third leaves the
// first two unsent. Its dry run prints all three.
TEST_P(MigrationE2e, ACommandWithoutDocumentOperationSendsNothing) {
  sandbox.write("transfer.yaml", create_line(0) + create_line(1) +
                                     "- create: {transfer: {from_account: " + alice_hex +
                                     ", to_account: " + bob_hex +
                                     ", amount: 5, rebalance: false, no_commit: false}}\n");
  const std::size_t before = ledger.calls().size();
  const QelCase cases[] = {
      {"sent", {"run", "transfer.yaml", "migration"}, 1, "", {"error: Not supported"}},
  };
  CreateE2e::expect_runs(cases);
  EXPECT_EQ(ledger.calls().size(), before);
  const ChildResult dry =
      sandbox.run(with_ledger({"run", "transfer.yaml", "migration", "--dry-run"}));
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.err, "");
  QEL_EXPECT_GOLDEN("run/migration_dry_run.txt", dry.out);
  EXPECT_EQ(ledger.calls().size(), before);
  QEL_SKIP_IF_ACCEPTING();
}

TEST_P(MigrationE2e, DocumentsNeedTheRunsSigner) {
  write_creates(1);
  const ChildResult result =
      sandbox.run({"-s", ledger.address(), "--no-tls", "run", "migration.yaml", "migration"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"error: signer missing"});
  EXPECT_TRUE(ledger.calls().empty());
}

// A create command in a batch is refused with its one-line form; a dry run needs no ledger.
TEST_P(MigrationE2e, CreatesInBatchesAndDryRuns) {
  sandbox.write("one.yaml", "- create: {accountSet: {id: " + uuid_of(3) + ", accounts: [" +
                                alice_hex + "], owner: AAEC}}\n");
  const std::string line =
      "Create { cmd: AccountSet(CreateAccountSetArgs { if_not_exists: false, id: Some(" +
      uuid_of(3) + "), accounts: [[0; 0]], owner: Some(PublicKey([0, 1, 2])) }) }";
  const QelCase cases[] = {
      {"batch",
       {"run", "one.yaml", "batch"},
       1,
       "",
       {"error: non Get/Find/Query command in batch " + line}},
  };
  CreateE2e::expect_runs(cases);
  const ChildResult dry = sandbox.run({"run", "one.yaml", "m", "--dry-run"});
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out,
            "\ncreating: AccountSet(\n    CreateAccountSetArgs {\n        if_not_exists: "
            "false,\n        id: Some(\n            " +
                uuid_of(3) +
                ",\n        ),\n        accounts: [\n            [0; 0],\n        ],\n"
                "        owner: Some(\n            PublicKey(\n                [\n"
                "                    0,\n                    1,\n                    "
                "2,\n                ],\n            ),\n        ),\n    },\n)\n");
}

QEL_OVER_BOTH_TRANSPORTS(MigrationE2e);

// The create records of collections, images, key pairs and uuids read from a migration file: a
// dry run shows each, and a real run refuses those without a document operation before sending
// anything.
TEST_P(MigrationE2e, CreateRecordsOfEveryKindInADryRun) {
  sandbox.write("kinds.yaml",
                "- create: {collectionMetadata: [locks, qel.sdk.transaction.LockDocument]}\n"
                "- create: {image: {name: logo, data: AAEC}}\n"
                "- create: {keyPair: {format: HexArray, algorithm: Ed25519}}\n"
                "- create: {uuid: {multiple: 2}}\n"
                "- create: {keyPair: {format: Base64, algorithm: 0}}\n"
                "- create: {directoryEntry: {junk: 1, ledger: {operator: op-1, url: "
                "'https://ledger.example'}, alias: {}}}\n"
                "- create: {directoryEntry: {objectUrl: {}}}\n");
  const std::size_t before = ledger.calls().size();
  const ChildResult dry = sandbox.run(with_ledger({"run", "kinds.yaml", "migration", "--dry-run"}));
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.err, "");
  QEL_EXPECT_GOLDEN("run/create_kinds_dry_run.txt", dry.out);
  const QelCase cases[] = {
      {"sent", {"run", "kinds.yaml", "migration"}, 1, "", {"error: Not supported"}},
  };
  CreateE2e::expect_runs(cases);
  EXPECT_EQ(ledger.calls().size(), before);
  QEL_SKIP_IF_ACCEPTING();
}

}  // namespace
}  // namespace qel::test_support

