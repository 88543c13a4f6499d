/*
 * Checks new_collection, which wraps a collection's metadata in an insert_collection operation.
 * The name and descriptor name are stored exactly as passed, and the primary key path is chosen
 * from the descriptor name. The whole built-in descriptor set is embedded, and the given indexes
 * are copied in order. A local helper hand-builds length-delimited fields so the metadata's exact
 * bytes can be compared.
 */
#include "protos/src/new_collection.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "protos/src/descriptor_set.h"

namespace qel::protos {
namespace {

// A length-delimited field with a one-byte key.
std::string field(std::uint8_t key, std::string_view content) {
  // The key must fit in one byte, so only length-delimited fields numbered up to 15 can be built
  // here.
  std::string out(1, static_cast<char>(key));
  // The length is written as a base-128 varint, low seven bits first, with the high bit on every
  // byte but the last; 300 gives ac 02.
  for (std::uint64_t n = content.size();; n >>= 7) {
    if (n < 0x80) {
      out += static_cast<char>(n);
      break;
    }
    out += static_cast<char>((n & 0x7f) | 0x80);
  }
  out += content;
  return out;
}

struct NewCollectionCase {
  std::string_view descriptor_name;
  std::string_view primary_key_path;
};

// Only the lock and settlement cycle names, with any number of leading dots, get their own key.
// Changed case, spaces, other packages, partial names, empty text and bare dots all fall back to
// id.
constexpr NewCollectionCase k_cases[] = {
    {"qel.sdk.transaction.LockDocument", "lock_id"},
    {".qel.sdk.transaction.LockDocument", "lock_id"},
    {"qel.sdk.transaction.SettlementCycle", "cycle_id"},
    {"..qel.sdk.transaction.SettlementCycle", "cycle_id"},
    {"qel.sdk.transaction.settlementcycle", "id"},
    {"QEL.SDK.TRANSACTION.SETTLEMENTCYCLE", "id"},
    {"qel.sdk.transaction.SettlementCycle ", "id"},
    {" qel.sdk.transaction.SettlementCycle", "id"},
    {"qel.sdk.model.Bank", "id"},
    {"transaction.LockDocument", "id"},
    {"", "id"},
    {"...", "id"},
};

TEST(NewCollection, ChoosesThePrimaryKeyAndKeepsTheNameAsGiven) {
  for (const auto& c : k_cases) {
    SCOPED_TRACE(std::string(c.descriptor_name));
    const auto operation =
        new_collection("my-collection", std::string(c.descriptor_name), {});
    ASSERT_TRUE(operation.has_insert_collection());
    const auto& metadata = operation.insert_collection();
    EXPECT_EQ(metadata.name(), "my-collection");
    // The stored name keeps the leading dots and spaces that the key lookup looked past.
    EXPECT_EQ(metadata.descriptor_name(), c.descriptor_name);
    EXPECT_EQ(metadata.primary_key_path(), c.primary_key_path);
  }
}

TEST(NewCollection, CarriesTheWholeDescriptorSetAndNoIndexes) {
  const auto operation = new_collection("locks", ".qel.sdk.transaction.LockDocument", {});
  const auto& metadata = operation.insert_collection();
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(metadata.file_descriptor_set(),
                                                                 FILE_DESCRIPTOR_SET()));
  // The set travels as the exact built-in bytes, behind a three-byte length.
  const std::string want = field(0x0a, "locks") +
                           field(0x12, ".qel.sdk.transaction.LockDocument") +
                           field(0x1a, file_descriptor_set_bytes()) + field(0x2a, "lock_id");
  // The four keys are fields 1, 2, 3 and 5 in that order, and nothing else appears, so an empty
  // index list adds no bytes.
  EXPECT_TRUE(encode(metadata) == want);
}

TEST(NewCollection, PassesIndexesOnInOrder) {
  std::vector<sdk::IndexMetadata> indexes(2);
  indexes[0].add_path("owner");
  indexes[1].add_path("a");
  indexes[1].add_path("b");
  // Indexes are passed through whatever the descriptor name is, here one with no special key.
  const auto operation = new_collection("c", "x.Y", indexes);
  const auto& metadata = operation.insert_collection();
  // Both entries come back in the given order and equal to the inputs.
  ASSERT_EQ(metadata.index_metadata_size(), 2);
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(metadata.index_metadata(0),
                                                                 indexes[0]));
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(metadata.index_metadata(1),
                                                                 indexes[1]));
}

}  // namespace
}  // namespace qel::protos
