// `qel create collection-metadata`, `image` and `offline-token`: a collection declared with the
// primary-key path of its record type, images put in the store beside the ledger, and offline
// tokens kept in their files, with what each prints and what the ledger recorded.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "protos/src/codec.h"
#include "protos/src/service_methods.h"
#include "tests/e2e/create_fixture.h"

namespace qel::test_support {
namespace {

// Both helpers read what the fixture's ledger last recorded or serves on, and the fixture runs
// over each transport through QEL_OVER_BOTH_TRANSPORTS below.
class CreateStoresE2e : public CreateE2e {
 protected:
  // The error line of a transaction refused with UNAVAILABLE: as gRPC words it, or the HTTP
  // client's text for the status it became; either tells nothing of what the ledger did.
  std::string unavailable_line(const std::string& over_grpc) const {
    // Every UNAVAILABLE line ends with this suffix whichever transport ran, since a refused
    // transaction may still have been applied.
    const std::string applied = "; the ledger may have applied it";
    // Over gRPC the status text passed in is kept whole, e.g. "status: Unavailable, message: ...";
    // over HTTP the argument goes unused and the line names the transaction URL on the ledger's
    // HTTP authority.
    if (GetParam() == Transport::grpc) return "error: " + over_grpc + applied;
    return "error: HTTP status server error (503 Service Unavailable) for url (http://" +
           ledger.http_authority() + "/ledger/api/v1/transaction)" + applied;
  }
  // The collection that the last transaction declared.
  sdk::CollectionMetadata last_collection() const {
    const auto operations = last_payload().data().document_operations().operations();
    // Exactly one operation is expected; on an empty list a default metadata is returned, so the
    // field checks fail instead of indexing past the end.
    EXPECT_EQ(operations.size(), 1);
    return operations.empty() ? sdk::CollectionMetadata() : operations[0].insert_collection();
  }
};

// Each record type gives its own primary-key path, and a leading dot on the descriptor name is
// kept as given, as the dotted-locks case checks.
TEST_P(CreateStoresE2e, CollectionKeyedByItsRecordType) {
  struct Case {
    std::string name, descriptor, primary_key;
  };
  const Case cases[] = {
      {"my-locks", "qel.sdk.transaction.LockDocument", "lock_id"},
      {"dotted-locks", ".qel.sdk.transaction.LockDocument", "lock_id"},
      {"cycles", "qel.sdk.transaction.SettlementCycle", "cycle_id"},
      {"people", "qel.sdk.model.AccountMetadata", "id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.descriptor);
    const ChildResult made =
        qel({"create", "collection-metadata", "-n", c.name, "-d", c.descriptor});
    EXPECT_EQ(made.status, 0);
    // The doubled colon is part of the printed line exactly as the command writes it.
    EXPECT_EQ(made.out, "created collection:: " + c.name + "\n");
    EXPECT_EQ(made.err, "");
    const auto collection = last_collection();
    EXPECT_EQ(collection.name(), c.name);
    EXPECT_EQ(collection.descriptor_name(), c.descriptor);
    EXPECT_EQ(collection.primary_key_path(), c.primary_key);
    // The declaration carries a non-empty descriptor set and no index metadata.
    EXPECT_GT(collection.file_descriptor_set().file_size(), 0);
    EXPECT_EQ(collection.index_metadata_size(), 0);
  }
}

TEST_P(CreateStoresE2e, ExistingCollectionIsANoteOtherFailuresTheWholeError) {
  // "people" is declared first so that the first case below meets an existing collection.
  ASSERT_EQ(qel({"create", "c", "-n", "people", "-d", "qel.sdk.model.AccountMetadata"}).status, 0);
  // The count is taken after that first declaration, so the later check counts only the two cases.
  const std::size_t declared = transaction_count();
  const QelCase cases[] = {
      {"exists",
       with_ledger({"create", "c", "-n", "people", "-d", "qel.sdk.model.AccountMetadata"}),
       0,
       "",
       {"ignoring existing collection: people"}},
      {"a refusal of another kind",
       with_ledger({"create", "c", "-n", "odd", "-d", "qel.sdk.model.Nothing"}),
       1,
       "",
       {"error: record type not found in descriptor set: qel.sdk.model.Nothing"}},
  };
  test_support::expect_runs(sandbox, cases);
  // The existing collection still costs a transaction: the note comes from the ledger's refusal,
  // not from a check made before sending.
  EXPECT_EQ(transaction_count(), declared + 2);  // both reached the ledger, which refused them
  // A transport failure shows the status with its message, not the message alone.
  ledger.faults().add(std::string(protos::k_tx_create_transaction.path),
                      fail_with(grpc::StatusCode::UNAVAILABLE, "ledger \"down\""));
  // With the fault on the create-transaction path this run is refused; over gRPC the message's
  // inner quotes come back escaped inside the quoted message.
  const ChildResult failed = qel({"create", "c", "-n", "later", "-d", "qel.sdk.Role"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err_lines(),
            std::vector<std::string>{unavailable_line(
                "status: Unavailable, message: \"ledger \\\"down\\\"\"")});
}

TEST_P(CreateStoresE2e, OfflineTokensKeptInFilesNamedByTheirTransaction) {
  // Successive creations get transaction ids 1 and 2; the file name pads a single-digit id with
  // fifteen zeros to sixteen digits, e.g. 1 gives ot-0000000000000001.tok.
  for (std::uint64_t tx_id : {1, 2}) {
    SCOPED_TRACE(tx_id);
    const std::string file = "ot-000000000000000" + std::to_string(tx_id) + ".tok";
    const ChildResult made = qel({"create", "ot", "-a", alice_hex, "-v", "40"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out,
              "txn-id: " + std::to_string(tx_id) + "\ncreated offline token: ./" + file + "\n");
    EXPECT_EQ(made.err, "");
    const auto token = last_response().token();
    EXPECT_EQ(token.data().id(), tx_id);
    EXPECT_EQ(token.data().address(), signer_key);
    EXPECT_EQ(token.data().account_id(), alice);
    EXPECT_EQ(token.data().value(), 40u);
    const std::filesystem::path path = sandbox.work() / file;
    // The file holds exactly the encoded token from the response.
    EXPECT_EQ(read_file(path).value_or(""), protos::encode(token));
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Masking with 07777 keeps the permission and special bits; they must be 0600, owner read and
    // write only.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
  }
  // The transaction payload names the account that the token response also carries.
  EXPECT_EQ(last_payload().data().create_token().account_id(), alice);
}

// A token whose file cannot take its name once the ledger has issued it is kept all the same,
// in the private file made for it before the ledger was asked, under a fresh name that the line
// gives with the transaction.
TEST_P(CreateStoresE2e, TokenFileThatCannotBeWrittenAfterTheLedgerAccepted) {
  // A directory already holding the token's name makes writing it fail with EISDIR, os error 21,
  // after the ledger has issued the token.
  std::filesystem::create_directory(sandbox.work() / "ot-0000000000000001.tok");
  const ChildResult made = qel({"create", "offline-token", "--account", alice_hex, "--value", "1"});
  EXPECT_EQ(made.status, 1);
  // The transaction id is still printed because the ledger accepted the transaction.
  EXPECT_EQ(made.out, "txn-id: 1\n");
  const std::vector<std::string> err = made.err_lines();
  ASSERT_EQ(err.size(), 1u);
  const std::string line_start =
      "error: Is a directory (os error 21); the offline token of transaction 1 is kept in "
      "\"./";
  ASSERT_TRUE(err[0].starts_with(line_start)) << err[0];
  // The prefix and the closing quote are cut away, leaving the kept file's name relative to the
  // work directory.
  const std::string kept = err[0].substr(line_start.size(), err[0].size() - line_start.size() - 1);
  EXPECT_TRUE(kept.starts_with("ot-0000000000000001.") && kept.ends_with(".tok")) << kept;
  // Only the one issuing transaction reached the ledger.
  EXPECT_EQ(transaction_count(), 1u);
  const auto names = [&] {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox.work())) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    return left;
  };
  // The sorted listing holds the key, the kept token file and the blocking directory, and nothing
  // else.
  EXPECT_EQ(names(), (std::vector<std::string>{"key.der", kept, "ot-0000000000000001.tok"}));
  EXPECT_EQ(read_file(sandbox.work() / kept).value_or(""),
            protos::encode(last_response().token()));
  struct stat info {};
  ::stat((sandbox.work() / kept).c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  // A failed transaction prints no id and leaves nothing, the file made for its token
  // included; the report keeps the short message.
  ledger.faults().add(std::string(protos::k_tx_create_transaction.path),
                      fail_with(grpc::StatusCode::UNAVAILABLE, "ledger down"));
  const ChildResult failed = qel({"create", "ot", "-a", alice_hex, "-v", "1"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err_lines(), std::vector<std::string>{unavailable_line("ledger down")});
  // The listing is unchanged, so the file made for the refused token was removed.
  EXPECT_EQ(names(), (std::vector<std::string>{"key.der", kept, "ot-0000000000000001.tok"}));
}

QEL_OVER_BOTH_TRANSPORTS(CreateStoresE2e);

// The image store is the ledger's HTTP face, reached at the ledger's address.
class CreateImageE2e : public ::testing::Test {
 protected:
  // Members are built in declaration order, so ledger_ exists before server_ reads its HTTP
  // authority.
  CreateImageE2e() : ledger_(with_http_face()), server_(ledger_.http_authority()) {}
  static TestLedgerOptions with_http_face() {
    TestLedgerOptions options;
    // The HTTP port is set to 0 here; the authority actually used is read back from the ledger in
    // the constructor.
    options.http_port = 0;
    return options;
  }
  std::vector<std::string> to_store(std::vector<std::string> args) const {
    // The address and --no-tls go first; cases that skip to_store check what happens without an
    // address.
    args.insert(args.begin(), {"-s", server_, "--no-tls"});
    return args;
  }
  std::vector<std::string> targets() const {
    // Each request the HTTP face received is listed as "METHOD target", in arrival order.
    std::vector<std::string> seen;
    for (const auto& request : ledger_.http_requests())
      seen.push_back(request.method + " " + request.target);
    return seen;
  }

  TestLedger ledger_;
  QelSandbox sandbox_;
  std::string server_;
};

TEST_F(CreateImageE2e, BytesFromAFileOrBase64UnderTheName) {
  // The length is given so the embedded NUL and 0xff bytes stay in the file.
  sandbox_.write("logo.png", std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
  sandbox_.write("empty.png", "");
  const QelCase cases[] = {
      {"from a file", to_store({"create", "image", "-n", "logo", "-f", "logo.png"}), 0, "", {}},
      {"from base64", to_store({"create", "i", "--name", "dot", "--data", "AAEC/w=="}), 0, "", {}},
      {"an empty file", to_store({"create", "i", "-n", "blank", "--file", "empty.png"}), 0, "", {}},
      {"a name that is not one path segment",
       to_store({"create", "i", "-n", "../a b?c", "-d", "YQ=="}),
       0,
       "",
       {}},
  };
  expect_runs(sandbox_, cases);
  // Images are keyed by their raw name; "AAEC/w==" decodes to bytes 00 01 02 ff and "YQ==" to "a",
  // and an empty file stores an empty image.
  EXPECT_EQ(ledger_.images(), (std::map<std::string, std::string>{
                                  {"../a b?c", "a"},
                                  {"blank", ""},
                                  {"dot", std::string("\0\1\2\xff", 4)},
                                  {"logo", std::string("\x89PNG\r\n\x1a\n\0\xff", 10)}}));
  // The name goes as one percent-encoded path segment: "/" becomes %2F, space %20 and "?" %3F,
  // while the store keeps the raw name.
  EXPECT_EQ(targets(),
            (std::vector<std::string>{"PUT /images/logo", "PUT /images/dot", "PUT /images/blank",
                                      "PUT /images/..%2Fa%20b%3Fc"}));
}

TEST_F(CreateImageE2e, SourceAndStoreFailures) {
  // The no-source case passes no address yet gets the source error, so that check runs first; the
  // names ".", ".." and the empty name are refused before sending.
  const QelCase cases[] = {
      {"a file that cannot be opened",
       to_store({"create", "i", "-n", "x", "-f", "nope.png"}),
       1,
       "",
       {"error: could not read image file: nope.png"}},
      {"data that is not base64",
       to_store({"create", "i", "-n", "x", "-d", "a*b="}),
       1,
       "",
       {"error: invalid base64 data"}},
      {"neither source, before any address is needed",
       {"create", "i", "-n", "x"},
       1,
       "",
       {"error: neither image file or data given"}},
      {"no server address",
       {"create", "i", "-n", "x", "-d", "YQ=="},
       1,
       "",
       {"error: server addr missing"}},
      {"the name \"..\"", to_store({"create", "i", "-n", "..", "-d", "YQ=="}), 1, "",
       {"error: invalid image name \"..\": an image name is not empty, \".\" or \"..\""}},
      {"the name \".\"", to_store({"create", "i", "-n", ".", "-d", "YQ=="}), 1, "",
       {"error: invalid image name \".\": an image name is not empty, \".\" or \"..\""}},
      {"the empty name", to_store({"create", "i", "-n", "", "-d", "YQ=="}), 1, "",
       {"error: invalid image name \"\": an image name is not empty, \".\" or \"..\""}},
  };
  expect_runs(sandbox_, cases);
  // None of the refused cases sent a request to the store.
  EXPECT_TRUE(targets().empty()) << "a refused image was sent";

  // A fault on the image path makes the store answer 500, and the line warns that the server may
  // have applied it.
  ledger_.faults().add(std::string(k_image_faults), fail_with(grpc::StatusCode::INTERNAL, "full"));
  const ChildResult refused = sandbox_.run(to_store({"create", "i", "-n", "x", "-d", "YQ=="}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err_lines(),
            std::vector<std::string>{"error: HTTP status server error (500 Internal Server Error) "
                                     "for url (http://" +
                                     server_ + "/images/x); the server may have applied it"});
  // The refused upload left the store empty.
  EXPECT_TRUE(ledger_.images().empty());
}

}  // namespace
}  // namespace qel::test_support
