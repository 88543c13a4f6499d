// `create` values as batch and migration files hold them: one entry naming the subcommand (by
// name or index) with its content, read through the same descriptions as the command line.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qel_cli/src/commands/create/create.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/read_value.h"
#include "sdk/src/text/yaml_node.h"

namespace qel::cli {
namespace {

// The text form of the account built from indexes (1, none, 3), spliced into the offline-token
// YAML below; the debug form shows that same account as `[1; 3]`.
const std::string k_account = AccountId::from_indexes(1, {}, 3)->to_string();

// The value read, in its one-line debug form, or the reading error's message.
std::string read_create(std::string_view yaml) {
  auto node = parse_yaml(yaml);
  // The "yaml: " prefix keeps a text that fails to parse distinct from one that parses but fails
  // to read as a `Create`, so no case can pass by matching the wrong kind of failure.
  if (!node) return "yaml: " + node.error().message;
  auto value = read_value<Create>(*node, batch_file_rules());
  // On success, the one-line debug form is compared, so an expected string checks every field at
  // once, including those read as None.
  return value ? debug_line(*value) : value.error().message;
}

struct CreateRecordCase {
  std::string yaml;
  std::string read;  // the debug form, or the error
};

// An initializer list lets cases mix literals with strings built from `k_account`; SCOPED_TRACE
// labels each failure with its YAML.
void expect_reads(std::initializer_list<CreateRecordCase> cases) {
  for (const CreateRecordCase& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(read_create(c.yaml), c.read);
  }
}

// Fields come as a mapping by name, as a mapping by position (`{0: logo, 2: a.png}` fills name and
// file), or as a sequence of exactly the variant's length. Missing optional fields, and nulls,
// read None, and unknown keys are ignored, but required fields have no default. An over-long
// sequence gets a different message from a short one. Enum fields take the exact name, or an index
// written as a one-key mapping such as `{4: ~}`, which reads Base64. A bare integer reads for the
// algorithm (1 is Ed25519) but not for the format. The token value spans the whole u64 range: -1
// and 1.5 are refused.
TEST(CreateRecordReadTest, InlineFieldsByNameOrPositionNothingDefaulted) {
  expect_reads({
      {"{uuid: {}}", "Uuid { multiple: None }"},
      {"{uuid: {multiple: 2}}", "Uuid { multiple: Some(2) }"},
      {"{uuid: {multiple: null, other: [1]}}", "Uuid { multiple: None }"},
      {"{uuid: [7]}", "Uuid { multiple: Some(7) }"},
      {"{uuid: []}", "invalid length 0, expected struct variant Create::Uuid with 1 element"},
      {"{collectionMetadata: [locks, qel.sdk.transaction.LockDocument]}",
       "CollectionMetadata { name: \"locks\", descriptor: \"qel.sdk.transaction.LockDocument\" }"},
      {"{collectionMetadata: [locks]}",
       "invalid length 1, expected struct variant Create::CollectionMetadata with 2 elements"},
      {"{collectionMetadata: [a, b, c]}", "invalid length 3, expected 2 elements in sequence"},
      {"{collectionMetadata: {name: a}}", "missing field `descriptor`"},
      {"{image: {name: logo, data: AAEC}}",
       "Image { name: \"logo\", data: Some(\"AAEC\"), file: None }"},
      {"{image: {name: logo, file: null, data: null}}",
       "Image { name: \"logo\", data: None, file: None }"},
      {"{image: {0: logo, 2: a.png}}",
       "Image { name: \"logo\", data: None, file: Some(\"a.png\") }"},
      {"{image: {name: a, name: b}}", "duplicate field `name`"},
      {"{image: [logo]}",
       "invalid length 1, expected struct variant Create::Image with 3 elements"},
      {"{image: logo}", "invalid type: string \"logo\", expected struct variant Create::Image"},
      {"{keyPair: {format: HexArray, algorithm: Ed25519}}",
       "KeyPair { file_path: None, format: HexArray, algorithm: Ed25519 }"},
      {"{keyPair: [k.der, {4: ~}, {1: ~}]}",
       "KeyPair { file_path: Some(\"k.der\"), format: Base64, algorithm: Ed25519 }"},
      {"{keyPair: {algorithm: P256}}", "missing field `format`"},
      {"{keyPair: {format: Base64}}", "missing field `algorithm`"},
      {"{keyPair: {format: base64, algorithm: P256}}",
       "unknown variant `base64`, expected one of `HexStr`, `Uuid`, `IntArray`, `HexArray`, "
       "`Base64`"},
      {"{keyPair: {format: Uuid, algorithm: p256}}",
       "unknown variant `p256`, expected `P256` or `Ed25519`"},
      {"{keyPair: {format: Uuid, algorithm: {2: ~}}}",
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"{keyPair: {format: Base64, algorithm: 1}}",
       "KeyPair { file_path: None, format: Base64, algorithm: Ed25519 }"},
      {"{keyPair: {format: Uuid, algorithm: 2}}",
       "invalid value: integer `2`, expected variant index 0 <= i < 2"},
      {"{keyPair: {format: 4, algorithm: 0}}",
       "invalid type: integer `4`, expected string or map"},
      {"{keyPair: [null, Base64]}",
       "invalid length 2, expected struct variant Create::KeyPair with 3 elements"},
      {"{offlineToken: {account: " + k_account + ", value: 18446744073709551615}}",
       "OfflineToken { account: [1; 3], value: 18446744073709551615 }"},
      {"{offlineToken: {account: " + k_account + ", value: -1}}",
       "invalid value: integer `-1`, expected u64"},
      {"{offlineToken: {account: " + k_account + ", value: 1.5}}",
       "invalid type: floating point `1.5`, expected u64"},
      {"{offlineToken: {account: " + k_account + "}}", "missing field `value`"},
      {"{offlineToken: [" + k_account + "]}",
       "invalid length 1, expected struct variant Create::OfflineToken with 2 elements"},
  });
}

TEST(CreateRecordReadTest, OneEntryNamedExactlyOrByIndex) {
  // The outer value must be a mapping with a single key. That key is the exact camelCase variant
  // name or its index below 16: here 15 is uuid, 6 is image, 13 is releaseLock and 5 is
  // directoryEntry. Capitalised and dashed spellings are refused and list all sixteen names.
  // Scalars, sequences, empty mappings and two-key mappings are refused too.
  expect_reads({
      {"{15: {multiple: 1}}", "Uuid { multiple: Some(1) }"},
      {"{6: [n, null, f]}", "Image { name: \"n\", data: None, file: Some(\"f\") }"},
      {"{13: {lock_id: l}}", "ReleaseLock(ReleaseLockArgs { lock_id: \"l\", release_ref: None })"},
      {"{releaseLock: {lock_id: l, release_ref: r}}",
       "ReleaseLock(ReleaseLockArgs { lock_id: \"l\", release_ref: Some(\"r\") })"},
      {"{16: {}}", "invalid value: integer `16`, expected variant index 0 <= i < 16"},
      {"{Uuid: {}}",
       "unknown variant `Uuid`, expected one of `account`, `accountMetadata`, `accountSet`, "
       "`bank`, `collectionMetadata`, `directoryEntry`, `image`, `keyPair`, `offlineToken`, "
       "`role`, `roleBinding`, `transfer`, `lock`, `releaseLock`, `redeemLocksForCycle`, `uuid`"},
      {"{key-pair: {format: Base64, algorithm: P256}}",
       "unknown variant `key-pair`, expected one of `account`, `accountMetadata`, `accountSet`, "
       "`bank`, `collectionMetadata`, `directoryEntry`, `image`, `keyPair`, `offlineToken`, "
       "`role`, `roleBinding`, `transfer`, `lock`, `releaseLock`, `redeemLocksForCycle`, `uuid`"},
      // A bare name is a variant without content, which none of them is.
      {"uuid", "invalid type: unit variant, expected struct variant"},
      {"releaseLock", "invalid type: unit variant, expected newtype variant"},
      {"{}", "invalid value: map, expected map with a single key"},
      {"{uuid: {}, image: {name: a}}", "invalid value: map, expected map with a single key"},
      {"5", "invalid type: integer `5`, expected string or map"},
      {"[uuid]", "invalid type: sequence, expected string or map"},
  });
}

// The directory entry's content is a mapping whose first key naming an entry is the entry; the
// debug form names the subcommand once.
TEST(CreateRecordReadTest, DirectoryEntryIsTheFirstEntryKeyOfItsMapping) {
  // `objectUrl` takes `~` or `{}` as content. A later key is ignored even when its value would not
  // read (`ledger: 7`). Keys that do not exactly name an entry, such as `Ledger` or an index like
  // `1`, are skipped, so a mapping holding only those finds no entry at all. A scalar or sequence
  // in place of the mapping is refused before any key is searched.
  expect_reads({
      {"{directoryEntry: {junk: 1, ledger: {operator: o, url: u}}}",
       "DirectoryEntry(Ledger { operator: \"o\", url: \"u\" })"},
      {"{directoryEntry: {ledger: [o, u], alias: {handle: h}}}",
       "DirectoryEntry(Ledger { operator: \"o\", url: \"u\" })"},
      {"{5: {objectUrl: {}}}", "DirectoryEntry(ObjectUrl)"},
      {"{directoryEntry: {objectUrl: ~, ledger: 7}}", "DirectoryEntry(ObjectUrl)"},
      {"{directoryEntry: objectUrl}",
       "invalid type: string \"objectUrl\", expected struct variant Create::DirectoryEntry"},
      {"{directoryEntry: [ledger]}",
       "invalid type: sequence, expected struct variant Create::DirectoryEntry"},
      {"{directoryEntry: {Ledger: {operator: o, url: u}, 1: {operator: o, url: u}}}",
       "no variant of enum CreateDirEntry found in flattened data"},
  });
}

}  // namespace
}  // namespace qel::cli
