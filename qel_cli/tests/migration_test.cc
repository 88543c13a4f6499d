// Sending a migration: chunks halved while the ledger finds them too large, existing documents
// skipped one by one, over a scripted sender and against the test ledger on both transports.

#include "qel_cli/src/commands/migration.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protos/src/codec.h"
#include "protos/src/insert.h"
#include "sdk/document.pb.h"
#include "sdk/model/model.pb.h"
#include "sdk/src/collections/encoded_operations.h"
#include "sdk/tests/http_fixture.h"

namespace qel::cli {
namespace {

// Account-metadata insert `i`, named "m<i>" with id 0x<i> 11 11 ...
sdk::Operation insert_named(std::size_t i) {
  sdk::model::AccountMetadata metadata;
  metadata.set_id(std::string(1, static_cast<char>(i)) + std::string(15, '\x11'));
  metadata.set_name("m" + std::to_string(i));
  return protos::insert(std::move(metadata));
}

// Inserts 0 .. count - 1, in file order, held encoded as a migration holds them.
EncodedOperations inserts(std::size_t count) {
  EncodedOperations operations;
  for (std::size_t i = 0; i < count; ++i) operations.push_back(insert_named(i));
  return operations;
}

// The names of the documents a chunk inserts.
std::vector<std::string> names_in(const google::protobuf::RepeatedPtrField<sdk::Operation>& ops) {
  std::vector<std::string> names;
  for (const auto& op : ops) {
    names.push_back(
        protos::decode<sdk::model::AccountMetadata>(op.insert_document().document())->name());
  }
  return names;
}

// The ledger's refusal of a request's size, as the rule for changes judges it: a verdict.
QelError too_large() {
  GrpcStatus status{GrpcCode::ResourceExhausted, "too big", {}, {}};
  status.is_verdict = true;
  return status;
}

QelError exists() {
  sdk::transaction::TransactionError error;
  error.set_code(sdk::transaction::TransactionError::ALREADY_EXISTS);
  error.set_message("document already exists");
  return error;
}

// What a scripted sender saw: the names of every chunk, in the order sent.
struct Sent {
  std::vector<std::vector<std::string>> chunks;
  std::string error;
  std::string warnings;
};

// Sends `count` inserts through `answer`, which decides each chunk from its names.
Sent send_scripted(
    std::size_t count,
    const std::function<Result<std::uint64_t>(const std::vector<std::string>&)>& answer) {
  Sent sent;
  sent.warnings = stderr_of([&] {
    auto done = submit_migration_operations(inserts(count), [&](std::string_view chunk) {
      const auto operations = protos::decode<sdk::DocumentOperations>(chunk);
      EXPECT_TRUE(operations);
      sent.chunks.push_back(names_in(operations.value_or(sdk::DocumentOperations()).operations()));
      return answer(sent.chunks.back());
    });
    if (!done) sent.error = error_to_message(done.error());
  });
  return sent;
}

TEST(MigrationTest, TooLargeChunksAreHalvedFirstHalfFirst) {
  using Chunks = std::vector<std::vector<std::string>>;
  const auto limit = [](std::size_t most) {
    return [most](const std::vector<std::string>& names) -> Result<std::uint64_t> {
      if (names.size() > most) return fail(too_large());
      return 1;
    };
  };
  struct Case {
    std::string name;
    std::size_t count;
    std::size_t most;
    Chunks want;
    std::string error;
  };
  const Case cases[] = {
      {"accepted whole", 3, 3, {{"m0", "m1", "m2"}}, ""},
      {"five with room for two",
       5,
       2,
       {{"m0", "m1", "m2", "m3", "m4"}, {"m0", "m1"}, {"m2", "m3", "m4"}, {"m2"}, {"m3", "m4"}},
       ""},
      {"no room at all",
       5,
       0,
       {{"m0", "m1", "m2", "m3", "m4"}, {"m0", "m1"}, {"m0"}},
       "migration request is too large even for a single operation: too big"},
      {"nothing to send", 0, 0, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Sent sent = send_scripted(c.count, limit(c.most));
    EXPECT_EQ(sent.chunks, c.want);
    EXPECT_EQ(sent.error, c.error);
    EXPECT_EQ(sent.warnings, "");
  }
}

// A status 8 that nothing judged the ledger's verdict (a read's, or one whose request may have
// been applied) is no refusal of the request's size: the chunk is not sent again.
TEST(MigrationTest, AStatus8ThatIsNoVerdictEndsTheRun) {
  const Sent sent = send_scripted(4, [](const std::vector<std::string>&) {
    return Result<std::uint64_t>(fail(GrpcStatus{GrpcCode::ResourceExhausted, "too big", {}, {}}));
  });
  using Chunks = std::vector<std::vector<std::string>>;
  EXPECT_EQ(sent.chunks, (Chunks{{"m0", "m1", "m2", "m3"}}));
  EXPECT_EQ(sent.error, "too big");
}

TEST(MigrationTest, AnExistingDocumentDoesNotHoldBackTheOthersOfItsChunk) {
  const Sent sent = send_scripted(3, [](const std::vector<std::string>& names) {
    for (const auto& name : names) {
      if (name == "m1") return Result<std::uint64_t>(fail(exists()));
    }
    return Result<std::uint64_t>(1);
  });
  using Chunks = std::vector<std::vector<std::string>>;
  EXPECT_EQ(sent.chunks, (Chunks{{"m0", "m1", "m2"}, {"m0"}, {"m1", "m2"}, {"m1"}, {"m2"}}));
  EXPECT_EQ(sent.error, "");
  EXPECT_EQ(sent.warnings,
            "warning: migration command 2 (insert into account-metadata) already exists; "
            "counted as done\n");
}

TEST(MigrationTest, AnyOtherRefusalEndsTheRunWithTheChunksBeforeItApplied) {
  const Sent sent = send_scripted(4, [](const std::vector<std::string>& names) {
    if (names.size() > 2) return Result<std::uint64_t>(fail(too_large()));
    if (names.front() == "m2") {
      return Result<std::uint64_t>(fail(GrpcStatus{GrpcCode::Unavailable, "gone", {}, {}}));
    }
    return Result<std::uint64_t>(1);
  });
  using Chunks = std::vector<std::vector<std::string>>;
  EXPECT_EQ(sent.chunks, (Chunks{{"m0", "m1", "m2", "m3"}, {"m0", "m1"}, {"m2", "m3"}}));
  EXPECT_EQ(sent.error, "gone");
}

// The same road through the clients, against the ledger's own refusals.
class MigrationLedgerTest : public HttpLedgerFixture {
 protected:
  CliResult<void> send_over(const QelCoreClient& through, std::size_t count) {
    return submit_migration_operations(inserts(count), [&](std::string_view chunk) {
      return through.encoded_documents(chunk, "ctx");
    });
  }
  // The names each document transaction of the ledger inserted, in order.
  std::vector<std::vector<std::string>> recorded() const {
    std::vector<std::vector<std::string>> found;
    for (const auto& tx : ledger.transactions()) {
      if (tx.response().has_error()) continue;
      found.push_back(names_in(tx.request().data().document_operations().operations()));
      EXPECT_EQ(tx.request().context_id(), "ctx");
    }
    return found;
  }
};

TEST_F(MigrationLedgerTest, OverGrpcTheLedgerGetsEveryOperationOnceInFileOrder) {
  ledger.faults().set_document_operation_limit(2);
  ASSERT_TRUE(send_over(*client, 5).has_value());
  using Chunks = std::vector<std::vector<std::string>>;
  EXPECT_EQ(recorded(), (Chunks{{"m0", "m1"}, {"m2"}, {"m3", "m4"}}));
  EXPECT_EQ(calls_of(protos::k_tx_create_transaction).size(), 5u);
}

TEST_F(MigrationLedgerTest, OverGrpcASingleOperationTooLargeEndsTheRun) {
  ledger.faults().set_document_operation_limit(0);
  auto done = send_over(*client, 5);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().to_string(),
            "migration request is too large even for a single operation: too many document "
            "operations in one transaction");
  EXPECT_TRUE(recorded().empty());
}

TEST_F(MigrationLedgerTest, OverGrpcAnExistingDocumentIsSkippedAndTheOthersLand) {
  sdk::DocumentOperations existing;
  *existing.add_operations() = insert_named(1);
  seed_documents(existing);
  std::string warnings = stderr_of([&] { EXPECT_TRUE(send_over(*client, 3).has_value()); });
  using Chunks = std::vector<std::vector<std::string>>;
  EXPECT_EQ(recorded(), (Chunks{{"m0"}, {"m2"}}));
  EXPECT_EQ(warnings,
            "warning: migration command 2 (insert into account-metadata) already exists; "
            "counted as done\n");
}

TEST_F(MigrationLedgerTest, OverHttpARefusedRequestIsNotHalved) {
  ledger.faults().set_document_operation_limit(2);
  auto done = send_over(*http, 5);
  ASSERT_FALSE(done.has_value());
  ASSERT_NE(done.error().qel_error(), nullptr);
  EXPECT_EQ(done.error().qel_error()->kind(), QelError::Kind::Request);
  EXPECT_EQ(http_requests_of("transaction").size(), 1u);
  EXPECT_TRUE(recorded().empty());
}

}  // namespace
}  // namespace qel::cli
