#pragma once

// The `endorse` family: the signer's endorsement added to a contract proposal, locally (nothing
// is sent to the ledger).
//
//   qel endorse contract --path proposal.bin -o endorsed.bin

#include <optional>
#include <string>
#include <variant>

#include "qel_cli/src/cli_error.h"
#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/declare.h"
#include "sdk/src/format/describe.h"

namespace qel::cli {

class Context;

// `endorse contract`: the proposal at `path`, endorsed, written to `output`.
struct EndorseContract {
  std::string path;
  std::optional<std::string> output;  // required when the command runs
};
constexpr auto describe(Tag<EndorseContract>) {
  return record("Contract", field("path", &EndorseContract::path),
                field("output", &EndorseContract::output));
}
constexpr auto command_line(Tag<EndorseContract>) {
  return command<EndorseContract>("contract", "Endorse contracts")
      .alias("c")
      .args(option(&EndorseContract::path, "--path").help("Path to the contract proposal").path(),
            option(&EndorseContract::output, "--output")
                .short_name('o')
                .help("Path to output the endorsed contract")
                .path());
}

using Endorse = std::variant<EndorseContract>;
constexpr auto describe(Tag<Endorse>) {
  return variant_choice<Endorse>("Endorse", struct_alt<EndorseContract>("contract", "Contract"));
}

// Declares the subcommands of `endorse` on its command; compiled with the family.
ChoiceReader<Endorse> declare_command_line(Tag<Endorse>, CLI::App& app, GrammarScope& scope);

// Endorses the contract with the run's signer, under the ledger id "usd.qel", and prints
// "Endorsed contract {ID}"; a contract that the signer has endorsed already is reported and
// left alone.
CliResult<void> run(const Endorse& cmd, Context& context);

}  // namespace qel::cli
