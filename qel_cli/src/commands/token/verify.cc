// `verify`: token files checked on this machine, without ledger or signer.

#include "protos/src/verify.h"

#include "protos/src/codec.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/commands/token/token.h"
#include "qel_cli/src/output.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/secure_read_file.h"
#include "sdk/src/error/qel_error.h"

namespace qel::cli {
namespace {

using sdk::transaction::OfflineToken;
using sdk::transaction::RedeemableToken;

template <class Token>
CliResult<Token> read_token(const std::string& path) {
  auto bytes = secure_read_file(path, k_token_file_bound);
  if (!bytes) return tl::unexpected(std::move(bytes.error()));
  auto token = protos::decode<Token>(*bytes);
  if (!token) return cli_fail(token.error().to_string());
  return std::move(*token);
}

// The token's data, encoded, checked against the signature it carries (and only against the key
// inside that signature); a token without either fails with the given text.
template <class Token>
CliResult<void> check_signed(const Token& token, std::string missing_data,
                             std::string missing_signature) {
  if (!token.has_data()) return cli_fail(std::move(missing_data));
  const std::string message = protos::encode(token.data());
  if (!token.has_signature()) return cli_fail(std::move(missing_signature));
  auto verified = protos::verify(token.signature(), message);
  if (!verified) return tl::unexpected(CliError(QelError(std::move(verified.error()))));
  return {};
}

CliResult<void> verify(const VerifyOfflineToken& cmd) {
  auto token = read_token<OfflineToken>(cmd.file);
  if (!token) return tl::unexpected(std::move(token.error()));
  if (auto ok =
          check_signed(*token, "missing data in master token", "missing signature in master token");
      !ok) {
    return ok;
  }
  return print_line("token ok");
}

CliResult<void> verify(const VerifyRedeemableToken& cmd) {
  // The master's own signature is not checked: it only names the id and the owner.
  auto master = read_token<OfflineToken>(cmd.master);
  if (!master) return tl::unexpected(std::move(master.error()));
  if (!master->has_data()) return cli_fail("missing data in master token");
  auto token = read_token<RedeemableToken>(cmd.file);
  if (!token) return tl::unexpected(std::move(token.error()));
  if (auto ok = check_signed(*token, "missing data in redeemable token",
                             "missing signature in redeemable token");
      !ok) {
    return ok;
  }

  const auto& inputs = token->data().inputs();
  const bool derived = std::any_of(inputs.begin(), inputs.end(), [&](const auto& input) {
    return input.input() == master->data().id();
  });
  const bool issued_by_owner = token->signature().public_key() == master->data().address();
  if (derived && issued_by_owner) return print_line("token ok");
  std::string lines;
  if (!derived) lines += "token not derived from master token\n";
  if (!issued_by_owner) lines += "token not issues by owner of master token\n";
  if (auto written = write_stdout(lines); !written) return written;
  // The lines above say what failed; the status tells a script.
  return tl::unexpected(CliError::reported("token verification failed"));
}

}  // namespace

ChoiceReader<Verify> declare_command_line(Tag<Verify>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Verify>(app, scope);
}

CliResult<void> run(const Verify& cmd) {
  return std::visit([](const auto& subcommand) { return verify(subcommand); }, cmd);
}

}  // namespace qel::cli
