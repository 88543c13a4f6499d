/*
 * Tests FILE_DESCRIPTOR_SET(), a parsed FileDescriptorSet, against fixed expectations: file order,
 * package and syntax, record and enum counts, and json_name on every transaction field. It also
 * checks that concurrent callers get one shared instance, and that re-encoding it gives back
 * file_descriptor_set_bytes() exactly.
 */
#include "protos/src/descriptor_set.h"

#include <thread>

#include <gtest/gtest.h>

#include "protos/src/codec.h"

namespace qel::protos {
namespace {

using google::protobuf::FileDescriptorProto;

// This is a linear search by name. A missing file adds a non-fatal failure and returns a static
// empty file, so callers go on with zero counts instead of dereferencing nothing.
const FileDescriptorProto& file_named(std::string_view name) {
  for (const auto& file : FILE_DESCRIPTOR_SET().file()) {
    if (file.name() == name) return file;
  }
  ADD_FAILURE() << "no file " << name;
  static const FileDescriptorProto none;
  return none;
}

// Counts enums declared in this record and in every nested record, at any depth.
int count_enums(const google::protobuf::DescriptorProto& record) {
  int count = record.enum_type_size();
  for (const auto& nested : record.nested_type()) count += count_enums(nested);
  return count;
}

// Counts the record itself plus nested records. Map-entry records made for map fields are skipped,
// and so is everything below them.
int count_records(const google::protobuf::DescriptorProto& record) {
  int count = 1;
  for (const auto& nested : record.nested_type()) {
    if (!nested.options().map_entry()) count += count_records(nested);
  }
  return count;
}

// The loop compares position by position, so moving one file changes several expectations.
// descriptor.proto is the only file expected with an empty syntax.
TEST(DescriptorSet, FilesInDependencyOrder) {
  struct File {
    std::string_view name, package, syntax;
  };
  const File want[] = {
      {"google/protobuf/empty.proto", "google.protobuf", "proto3"},
      {"directory/api.proto", "qel.directory", "proto3"},
      {"google/protobuf/descriptor.proto", "google.protobuf", ""},
      {"google/protobuf/field_mask.proto", "google.protobuf", "proto3"},
      {"sdk/document.proto", "qel.sdk", "proto3"},
      {"sdk/rbac.proto", "qel.sdk", "proto3"},
      {"sdk/model/model.proto", "qel.sdk.model", "proto3"},
      {"google/protobuf/any.proto", "google.protobuf", "proto3"},
      {"sdk/transaction/transaction.proto", "qel.sdk.transaction", "proto3"},
      {"sdk/api.proto", "qel.sdk", "proto3"},
      {"sdk/metadata.proto", "qel.sdk.metadata", "proto3"},
      {"google/health/health.proto", "grpc.health.v1", "proto3"},
  };
  const auto& set = FILE_DESCRIPTOR_SET();
  ASSERT_EQ(set.file_size(), static_cast<int>(std::size(want)));
  for (int i = 0; i < set.file_size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(set.file(i).name(), want[i].name);
    EXPECT_EQ(set.file(i).package(), want[i].package);
    EXPECT_EQ(set.file(i).syntax(), want[i].syntax);
    EXPECT_TRUE(set.file(i).has_source_code_info());
    const bool is_standard = want[i].package == "google.protobuf";
    EXPECT_EQ(set.file(i).has_options(), is_standard);  // ours and the health file carry none
  }
}

// with_nested is the sum of count_records, so map entries are not counted. For example,
// transaction.proto's 41 top-level records and 45 in all mean four nested records that are not map
// entries.
TEST(DescriptorSet, RecordCounts) {
  struct Count {
    std::string_view file;
    int top_level, with_nested, top_level_enums, all_enums;
  };
  const Count want[] = {
      {"google/protobuf/descriptor.proto", 21, 27, 0, 6},
      {"sdk/transaction/transaction.proto", 41, 45, 2, 6},
      {"sdk/api.proto", 31, 31, 0, 0},
      {"sdk/metadata.proto", 15, 15, 0, 2},
  };
  for (const Count& c : want) {
    SCOPED_TRACE(c.file);
    const FileDescriptorProto& file = file_named(c.file);
    int with_nested = 0;
    int all_enums = file.enum_type_size();
    for (const auto& record : file.message_type()) {
      with_nested += count_records(record);
      all_enums += count_enums(record);
    }
    EXPECT_EQ(file.message_type_size(), c.top_level);
    EXPECT_EQ(with_nested, c.with_nested);
    EXPECT_EQ(file.enum_type_size(), c.top_level_enums);
    EXPECT_EQ(all_enums, c.all_enums);
  }
}

// Only fields of top-level records in transaction.proto are checked; nested records are not
// visited.
TEST(DescriptorSet, EveryFieldCarriesItsJsonName) {
  const auto& transaction = file_named("sdk/transaction/transaction.proto");
  for (const auto& record : transaction.message_type()) {
    for (const auto& field : record.field()) {
      EXPECT_TRUE(field.has_json_name()) << record.name() << "." << field.name();
    }
  }
}

// Four threads each store the address they receive. All equal addresses show one shared instance,
// and equal bytes show that the parse and re-encode lose nothing.
TEST(DescriptorSet, DecodedOnceAndEncodesBackToTheStoredBytes) {
  const google::protobuf::FileDescriptorSet* seen[4] = {};
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &FILE_DESCRIPTOR_SET(); });
  for (auto& thread : threads) thread.join();
  for (const auto* set : seen) EXPECT_EQ(set, seen[0]);
  EXPECT_EQ(encode(*seen[0]), file_descriptor_set_bytes());
}

}  // namespace
}  // namespace qel::protos
