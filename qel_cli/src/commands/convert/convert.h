#pragma once

// The `convert` family: identifiers from one written form into another, locally (no ledger, no
// signer, no network).
//
//   qel convert id [--to FORMAT] DATA               any byte form -> FORMAT
//   qel convert to-account-chain DATA               16 id bytes -> "[1, 2; 3]"
//   qel convert account-chain [--to FORMAT] CHAIN   "[1,2;3]" -> the 16 bytes in FORMAT
//   qel convert message DATA [-f FORMAT] KIND       wire bytes of a stored record -> the record

#include <cstdint>
#include <string>
#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/declare.h"
#include "qel_cli/src/utils/bin_format.h"
#include "sdk/src/format/describe.h"
#include "sdk/src/format/format.h"

namespace qel::cli {

// `convert id`: a byte string written in any input form, printed in `to`.
struct ConvertId {
  BinFormat to = BinFormat::HexStr;
  std::string data;
};
constexpr auto describe(Tag<ConvertId>) {
  return record("Id", field("to", &ConvertId::to), field("data", &ConvertId::data));
}
constexpr auto command_line(Tag<ConvertId>) {
  return command<ConvertId>("id", "Convert between formats")
      .alias("i")
      .args(option(&ConvertId::to, "--to")
                .short_name('t')
                .help("Set output format")
                .default_value("hex-str"),
            positional(&ConvertId::data, "DATA").help("Input data"));
}

// `convert to-account-chain`: 16 bytes in any input form, printed in account chain notation.
struct ConvertToAccountChain {
  std::string data;
};
constexpr auto describe(Tag<ConvertToAccountChain>) {
  return record("ToAccountChain", field("data", &ConvertToAccountChain::data));
}
constexpr auto command_line(Tag<ConvertToAccountChain>) {
  return command<ConvertToAccountChain>("to-account-chain",
                                        "Convert a 16 byte account id to chain notation")
      .alias("ta")
      .args(positional(&ConvertToAccountChain::data, "DATA").help("Input data"));
}

// `convert account-chain`: account chain notation, printed as the id's 16 bytes in `to`.
struct ConvertAccountChain {
  BinFormat to = BinFormat::HexStr;
  std::string data;
};
constexpr auto describe(Tag<ConvertAccountChain>) {
  return record("AccountChain", field("to", &ConvertAccountChain::to),
                field("data", &ConvertAccountChain::data));
}
constexpr auto command_line(Tag<ConvertAccountChain>) {
  return command<ConvertAccountChain>("account-chain",
                                      "Convert an account id in chain notation to bytes")
      .alias("a")
      .args(option(&ConvertAccountChain::to, "--to")
                .short_name('t')
                .help("Set output format")
                .default_value("hex-str"),
            positional(&ConvertAccountChain::data, "DATA").help("Input data"));
}

// The kind of stored record that `convert message` decodes.
enum class Deserialize : std::uint8_t { AccountMetadata, AccountSet, Role, RoleBinding };
constexpr auto describe(Tag<Deserialize>) {
  return choice("Deserialize",
                unit("accountMetadata", Deserialize::AccountMetadata, "AccountMetadata"),
                unit("accountSet", Deserialize::AccountSet, "AccountSet"),
                unit("role", Deserialize::Role, "Role"),
                unit("roleBinding", Deserialize::RoleBinding, "RoleBinding"));
}
constexpr auto command_line(Tag<Deserialize>) {
  return enum_commands(
      enum_command(Deserialize::AccountMetadata, "account-metadata",
                   "Deserialize an account record")
          .alias("am"),
      enum_command(Deserialize::AccountSet, "account-set", "Deserialize an account set record")
          .alias("as"),
      enum_command(Deserialize::Role, "role", "Deserialize a role record").alias("r"),
      enum_command(Deserialize::RoleBinding, "role-binding", "Deserialize a role bindings record")
          .alias("rb"));
}

// `convert message`: the wire bytes of one stored record, written as decimal bytes, printed as
// the record in `format`.
struct ConvertMessage {
  std::string data;
  Format format = Format::Raw;  // a batch record may leave it out
  Deserialize cmd = Deserialize::AccountMetadata;
};
constexpr auto describe(Tag<ConvertMessage>) {
  return record("Message", field("data", &ConvertMessage::data),
                defaulted(field("format", &ConvertMessage::format)),
                field("cmd", &ConvertMessage::cmd));
}
constexpr auto command_line(Tag<ConvertMessage>) {
  return command<ConvertMessage>("message", "Unpack raw wire data into protobuf messages")
      .alias("m")
      .args(positional(&ConvertMessage::data, "DATA").help("Data from log"),
            option(&ConvertMessage::format, "--format")
                .short_name('f')
                .help("Output format (one of 'json', 'yaml', 'raw')")
                .default_value("raw"),
            subcommands(&ConvertMessage::cmd));
}

// The parsed `convert` command.
using Convert = std::variant<ConvertId, ConvertToAccountChain, ConvertAccountChain, ConvertMessage>;
constexpr auto describe(Tag<Convert>) {
  return variant_choice<Convert>(
      "Convert", struct_alt<ConvertId>("id", "Id"),
      struct_alt<ConvertToAccountChain>("toAccountChain", "ToAccountChain"),
      struct_alt<ConvertAccountChain>("accountChain", "AccountChain"),
      struct_alt<ConvertMessage>("message", "Message"));
}

// Declares the subcommands of `convert` on its command; compiled with the family.
ChoiceReader<Convert> declare_command_line(Tag<Convert>, CLI::App& app, GrammarScope& scope);

// Runs one `convert` command: its result on standard output, nothing on standard error.
CliResult<void> run(const Convert& cmd);

// Reads a byte string in the first input form that fits: a hex array, an int array, hex text
// of even length, base64 (padding optional), then a UUID; otherwise "unsupported data format".
CliResult<std::string> try_convert_from(std::string_view text);

}  // namespace qel::cli
