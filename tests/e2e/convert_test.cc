// `qel convert`: identifiers between their written forms, without a ledger.

#include <gtest/gtest.h>

#include "protos/src/codec.h"
#include "sdk/model/model.pb.h"
#include "sdk/rbac.pb.h"
#include "tests/e2e/qel_run.h"

namespace qel::test_support {
namespace {

// Each case reads one identifier in whatever written form it matches and prints it in the form
// asked for, hex by default; for example "[100, 200]" is the bytes 0x64 and 0xc8, printed 64c8,
// and "abcd" is taken as hex before base64, so its bytes 0xab 0xcd come out as q80=.
TEST(ConvertE2e, Id) {
  QelSandbox sandbox;
  // "[0x100]" holds 256, which fits in no byte, and "[]" has no bytes at all, so both fail as an
  // unknown format; a uuid needs exactly 16 bytes, so the five of 0102030405 are refused by
  // length.
  const QelCase cases[] = {
      {"hex array", {"convert", "id", "[0x1, 0xab]"}, 0, "01ab\n", {}},
      {"int array", {"convert", "id", "[1, 2, 3]"}, 0, "010203\n", {}},
      {"int array above 0xff", {"convert", "id", "[100, 200]"}, 0, "64c8\n", {}},
      {"empty text", {"convert", "id", ""}, 0, "\n", {}},
      {"hex before base64", {"convert", "id", "--to", "base64", "abcd"}, 0, "q80=\n", {}},
      {"base64", {"cv", "i", "AAA="}, 0, "0000\n", {}},
      {"uuid to int array",
       {"convert", "id", "-t", "int-array", "00112233-4455-6677-8899-aabbccddeeff"},
       0,
       "[0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255]\n",
       {}},
      {"hex array output",
       {"convert", "id", "--to=hex-array", "00010fff"},
       0,
       "[0x0, 0x1, 0xf, 0xff]\n",
       {}},
      {"uuid output",
       {"convert", "id", "-tuuid", "000102030405060708090a0b0c0d0e0f"},
       0,
       "00010203-0405-0607-0809-0a0b0c0d0e0f\n",
       {}},
      {"uuid of 5 bytes",
       {"convert", "id", "-t", "uuid", "0102030405"},
       1,
       "",
       {"error: invalid length: expected 16 bytes, found 5"}},
      {"no form fits", {"convert", "id", "[0x100]"}, 1, "", {"error: unsupported data format"}},
      {"empty array", {"convert", "id", "[]"}, 1, "", {"error: unsupported data format"}},
  };
  expect_runs(sandbox, cases);
}

// Bracketed chains map to 16-byte account ids and back, with the expected hex fixed by these
// cases; spaces around brackets and numbers are accepted, [1,2,3,4,5] is refused as too deep while
// [1,2,3,4,9000000] fails first on the range of its last value, and an empty leaf after ';' fails
// as an empty integer.
TEST(ConvertE2e, AccountChains) {
  QelSandbox sandbox;
  // In the reverse cases, 30 hex digits are only 15 bytes; the depth case differs from the leaf id
  // only in its last byte, 08 for 03, and the last case has 00 where the leaf id has 80 in its
  // second byte.
  const QelCase cases[] = {
      {"leaf",
       {"convert", "account-chain", "[1,2;3]"},
       0,
       "01800002000000000300000000000003\n",
       {}},
      {"root", {"convert", "a", "[1]"}, 0, "01000000000000000000000000000000\n", {}},
      {"three levels and a leaf",
       {"convert", "account-chain", "[7,1,2,3;9]"},
       0,
       "07800001800002800003000000000907\n",
       {}},
      {"as uuid",
       {"convert", "account-chain", "-t", "uuid", " [ 1 , 2 ; 3 ] "},
       0,
       "01800002-0000-0000-0300-000000000003\n",
       {}},
      {"too deep",
       {"convert", "account-chain", "[1,2,3,4,5]"},
       1,
       "",
       {"error: maximum account ID depth exceeded"}},
      {"level out of range",
       {"convert", "account-chain", "[1,2,3,4,9000000]"},
       1,
       "",
       {"error: account index exceeds supported range for the account type"}},
      {"empty leaf",
       {"convert", "account-chain", "[1,2;]"},
       1,
       "",
       {"error: cannot parse integer from empty string"}},
      {"no brackets",
       {"convert", "account-chain", "1,2;3"},
       1,
       "",
       {"error: invalid account chain format: expected '[<issuance_chain>;<leaf_id>]', e.g. "
        "'[1,2;3]', got '1,2;3'"}},
      {"to chain, leaf",
       {"convert", "to-account-chain", "01800002000000000300000000000003"},
       0,
       "[1, 2; 3]\n",
       {}},
      {"to chain, issuance",
       {"convert", "ta", "01800002800003000000000000000004"},
       0,
       "[1, 2, 3]\n",
       {}},
      {"to chain, 15 bytes",
       {"convert", "to-account-chain", "018000020000000003000000000000"},
       1,
       "",
       {"error: account id requires 16 bytes"}},
      {"to chain, depth byte 8",
       {"convert", "to-account-chain", "01800002000000000300000000000008"},
       1,
       "",
       {"error: maximum account ID depth exceeded"}},
      {"to chain, level marker clear",
       {"convert", "to-account-chain", "01000002000000000000000000000002"},
       1,
       "",
       {"error: raw account ID value has invalid special bit values"}},
  };
  expect_runs(sandbox, cases);
}

// The bytes of a record as logs write them: "[10, 16, ...]".
std::string int_array(const google::protobuf::Message& record) {
  // Encodes the record with protos::encode and writes each byte as a decimal number, so bytes 10
  // and 4 give "[10, 4]" and a record that encodes to nothing gives "[]".
  std::string text = "[";
  for (unsigned char byte : protos::encode(record)) {
    // The text is longer than "[" only once a number is in it, so no comma comes before the first
    // one.
    if (text.size() > 1) text += ", ";
    text += std::to_string(byte);
  }
  return text + "]";
}

TEST(ConvertE2e, Messages) {
  QelSandbox sandbox;
  sdk::model::AccountMetadata metadata;
  // In the RON and JSON cases below the id prints as hex ("0102") and the owner as base64
  // ("BwcH").
  metadata.set_id(std::string("\x01\x02", 2));
  metadata.set_name("Main");
  metadata.set_owner(std::string(3, '\x07'));
  const std::string metadata_bytes = int_array(metadata);
  sdk::model::AccountSet set;
  set.set_id(std::string(16, '\x11'));
  // The 16-byte set id prints as a uuid in YAML, and this account, the leaf id from AccountChains,
  // as its quoted hex.
  set.add_accounts(std::string("\x01\x80\x00\x02\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x03", 16));
  const std::string set_bytes = int_array(set);
  sdk::Role role;
  role.set_name("auditor");
  // Each case feeds the bytes as text and names the record type in full or short form; a failed
  // print fails the whole run before any output, and malformed arrays fail while parsing: an empty
  // array as an empty integer, hex digits as an invalid decimal digit, missing brackets by their
  // own message.
  const QelCase cases[] = {
      {"account metadata as RON", {"convert", "message", metadata_bytes, "account-metadata"}, 0,
       "(\n    id: \"0102\",\n    owner: \"BwcH\",\n    name: \"Main\",\n)\n", {}},
      {"account metadata as JSON", {"convert", "m", metadata_bytes, "-f", "JSON", "am"}, 0,
       "{\n  \"id\": \"0102\",\n  \"owner\": \"BwcH\",\n  \"name\": \"Main\"\n}\n", {}},
      {"account set as YAML", {"convert", "message", set_bytes, "--format", "yaml", "account-set"}, 0,
       "id: 11111111-1111-1111-1111-111111111111\naccounts:\n- '01800002000000000300000000000003'\n\n",
       {}},
      // A role's labels are a map, which CSV cannot hold: the print fails whole, nothing out.
      {"role as CSV", {"convert", "message", int_array(role), "-f", "csv", "role"}, 1, "",
       {"error: CSV write error: serializing maps is not supported"}},
      // Its rules are a list, which the header row cannot hold: not even "id,name,..." is out.
      {"role with rules as CSV",
       {"convert", "message",
        "[10, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 26, 2, 114, 49, 34, 13, "
        "18, 5, 114, 111, 108, 101, 115, 58, 4, 82, 101, 97, 100]",
        "-f", "csv", "role"},
       1, "",
       {"error: CSV write error: cannot serialize sequence container inside struct when writing "
        "headers from structs"}},
      {"spaces inside the brackets", {"convert", "message", " [ 10 , 4 , 77 , 97 , 105 , 110 ] ", "as"},
       0, "(\n    id: \"00000000-0000-0000-0000-000000000000\",\n    owner: \"TWFpbg==\",\n)\n", {}},
      {"bytes of no record", {"convert", "message", "[10]", "account-metadata"}, 1, "",
       {"error: failed to decode Protobuf message: AccountMetadata.owner: buffer underflow"}},
      {"empty array", {"convert", "message", "[]", "role"}, 1, "",
       {"error: cannot parse integer from empty string"}},
      {"hex array", {"convert", "message", "[0xa, 0x1]", "role"}, 1, "",
       {"error: invalid digit found in string"}},
      {"no brackets", {"convert", "message", "10, 1", "role"}, 1, "",
       {"error: not a valid int array: '10, 1'"}},
  };
  expect_runs(sandbox, cases);
}

}  // namespace
}  // namespace qel::test_support
