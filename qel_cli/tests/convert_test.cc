// The convert family's readers, and its records as batch files and the debug form show them.

#include "qel_cli/src/commands/convert/convert.h"

#include <gtest/gtest.h>

#include <string>

#include "codecs/src/hex.h"
#include "qel_cli/src/utils/account_chain.h"
#include "qel_cli/src/utils/byte_arrays.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/read_value.h"

namespace qel::cli {
namespace {

// An AccountId is shown through to_string(), and any other result is hex-encoded. Errors are
// prefixed "error: " so success and failure texts cannot be confused.
template <class T>
std::string hex_or_error(const CliResult<T>& result) {
  if (!result) return "error: " + result.error().to_string();
  if constexpr (std::is_same_v<T, AccountId>) {
    return result->to_string();
  } else {
    return encode_hex(*result);
  }
}

// try_convert_from tries its readers in order: bracketed hex array, bracketed decimal array, hex
// string, base64 (padding optional), and the UUID forms with or without braces or the urn:uuid:
// prefix. "AAA" has an odd digit count, so it is not hex and is read as base64. An element above
// 255, an empty array, or base64 with stray low bits fits no reader.
TEST(ConvertTest, InputFormsInTheirOrder) {
  struct Case {
    std::string_view text, want;
  };
  const Case cases[] = {
      {"[0x1, 0xab]", "01ab"},
      {"[1, 2, 3]", "010203"},  // not hex elements: read as an int array
      {"[100, 200]", "64c8"},
      {" [ 0xFF ,0x0 ] ", "ff00"},
      {"", ""},
      {"abcd", "abcd"},  // hex before base64
      {"AAA=", "0000"},
      {"AAA", "0000"},  // padding may be left out
      {"00112233-4455-6677-8899-aabbccddeeff", "00112233445566778899aabbccddeeff"},
      {"{00112233-4455-6677-8899-aabbccddeeff}", "00112233445566778899aabbccddeeff"},
      {"urn:uuid:00112233-4455-6677-8899-aabbccddeeff", "00112233445566778899aabbccddeeff"},
      {"[0x100]", "error: unsupported data format"},
      {"[256]", "error: unsupported data format"},
      {"[]", "error: unsupported data format"},
      {"AAB=", "error: unsupported data format"},  // base64 with stray low bits
      {"xyz", "error: unsupported data format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hex_or_error(try_convert_from(c.text)), c.want);
  }
}

// The int array reader needs brackets and accepts only decimal digits with an optional leading
// "+". A missing element is an empty-string parse error, and any value above 255 overflows a byte.
// The error text shows the input with surrounding spaces trimmed.
TEST(ConvertTest, ArrayReadersWordTheirFaults) {
  EXPECT_EQ(hex_or_error(vec_from_int_array("[10, 1, 65]")), "0a0141");
  EXPECT_EQ(hex_or_error(vec_from_int_array(" 1, 2 ")), "error: not a valid int array: '1, 2'");
  EXPECT_EQ(hex_or_error(vec_from_int_array("[]")),
            "error: cannot parse integer from empty string");
  EXPECT_EQ(hex_or_error(vec_from_int_array("[1,]")),
            "error: cannot parse integer from empty string");
  EXPECT_EQ(hex_or_error(vec_from_int_array("[0xa]")), "error: invalid digit found in string");
  EXPECT_EQ(hex_or_error(vec_from_int_array("[-1]")), "error: invalid digit found in string");
  EXPECT_EQ(hex_or_error(vec_from_int_array("[+]")), "error: invalid digit found in string");
  EXPECT_EQ(hex_or_error(vec_from_int_array("[1 2]")), "error: invalid digit found in string");
  EXPECT_EQ(hex_or_error(vec_from_int_array("[+7]")), "07");
  EXPECT_EQ(hex_or_error(vec_from_int_array("[256]")),
            "error: number too large to fit in target type");
  EXPECT_EQ(hex_or_error(vec_from_hex_array("[0x1g]")), "error: invalid digit found in string");
  EXPECT_EQ(hex_or_error(vec_from_hex_array("0x1")), "error: not a valid hex array: '0x1'");
}

// The input is "[<issuance chain>;<leaf>]". A chain of more than four numbers exceeds the depth.
// Every chain number is parsed before the depth check, so "[1,2,3,4,5,x]" reports the digit error.
// A root of 256 is refused before the leaf "x" is parsed. A piece after a second ";" is ignored.
// 18446744073709551616 is 2^64, one past the largest 64-bit unsigned value.
TEST(ConvertTest, AccountChainNotation) {
  struct Case {
    std::string_view text, want;
  };
  const Case cases[] = {
      {"[1,2;3]", "01800002000000000300000000000003"},
      {" [ 1 , 2 ; 3 ] ", "01800002000000000300000000000003"},
      {"[1]", "01000000000000000000000000000000"},
      {"[7,1,2,3;9]", "07800001800002800003000000000907"},
      {"[1,2;3;4]", "01800002000000000300000000000003"},  // a further piece is not read
      {"[1,2,3,4,5]", "error: maximum account ID depth exceeded"},
      {"[1,2,3,4,9000000]", "error: account index exceeds supported range for the account type"},
      {"[1;549755813888]", "error: account index exceeds supported range for the account type"},
      {"[256;x]", "error: account index exceeds supported range for the account type"},
      {"[1,2;]", "error: cannot parse integer from empty string"},
      {"[1,2,3,4,5,x]", "error: invalid digit found in string"},  // every number reads first
      {"[18446744073709551616]", "error: number too large to fit in target type"},
      {"1,2;3",
       "error: invalid account chain format: expected '[<issuance_chain>;<leaf_id>]', e.g. "
       "'[1,2;3]', got '1,2;3'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hex_or_error(account_id_from_str(c.text)), c.want);
  }
}

// On a read failure, the error message is stored in *error when one is given, and a default
// Convert is returned so callers can still compare.
Convert read_convert(std::string_view yaml, std::string* error = nullptr) {
  auto node = parse_yaml(yaml);
  EXPECT_TRUE(node);
  auto value = read_value<Convert>(*node);
  if (!value) {
    if (error != nullptr) *error = value.error().message;
    return {};
  }
  return *value;
}

// Records are tagged by variant name, and unknown fields such as "note" are ignored. A message's
// format defaults to Raw. A number can stand for a variant by its zero-based position in the order
// the errors below list: 3 selects message, and cmd {3: ~} selects roleBinding.
TEST(ConvertTest, BatchRecordsAndDebugForms) {
  struct Case {
    std::string_view yaml, debug;
  };
  const Case cases[] = {
      {"id: {to: Uuid, data: '00'}", "Id { to: Uuid, data: \"00\" }"},
      {"toAccountChain: ['0180']", "ToAccountChain { data: \"0180\" }"},
      {"accountChain: {to: Base64, data: '[1]', note: skipped}",
       "AccountChain { to: Base64, data: \"[1]\" }"},
      {"message: {data: '[1]', cmd: role}", "Message { data: \"[1]\", format: Raw, cmd: Role }"},
      {"3: {data: '[1]', format: Json, cmd: {3: ~}}",
       "Message { data: \"[1]\", format: Json, cmd: RoleBinding }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    std::string error;
    const Convert cmd = read_convert(c.yaml, &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(debug_line(cmd), c.debug);
  }
  EXPECT_EQ(debug_pretty(read_convert("id: {to: HexStr, data: ab}")),
            "Id {\n    to: HexStr,\n    data: \"ab\",\n}");
}

// Batch records get none of the command line's defaults, so "to" and "cmd" must be given. Variant
// names must match exactly, so kebab-case spellings are refused. format is the only field here
// that may be left out.
TEST(ConvertTest, BatchRecordsHaveNoCommandLineDefaults) {
  struct Case {
    std::string_view yaml, want;
  };
  const Case cases[] = {
      {"id: {data: '00'}", "missing field `to`"},
      {"id: {to: hex-str, data: '00'}",
       "unknown variant `hex-str`, expected one of `HexStr`, `Uuid`, `IntArray`, `HexArray`, "
       "`Base64`"},
      {"message: {data: '[1]'}", "missing field `cmd`"},
      {"message: {data: '[1]', cmd: account-metadata}",
       "unknown variant `account-metadata`, expected one of `accountMetadata`, `accountSet`, "
       "`role`, `roleBinding`"},
      {"uuid: {}",
       "unknown variant `uuid`, expected one of `id`, `toAccountChain`, "
       "`accountChain`, `message`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    std::string error;
    read_convert(c.yaml, &error);
    EXPECT_EQ(error, c.want);
  }
}

}  // namespace
}  // namespace qel::cli
