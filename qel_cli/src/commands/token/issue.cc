// `issue token`: offline tokens spent into a signed redeemable-token file.

#include <algorithm>
#include <optional>

#include "libxid/src/generator.h"
#include "protos/src/codec.h"
#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/commands/token/token.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/output.h"
#include "qel_cli/src/utils/replace_file.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "qel_cli/src/utils/secure_read_file.h"
#include "sdk/src/error/qel_error.h"
#include "codecs/src/base64.h"
#include "signing/src/dyn_signer.h"

namespace qel::cli {
namespace {

using sdk::transaction::OfflineToken;
using sdk::transaction::RedeemableToken;

// The inputs of the new token and their common currency.
struct SpentTokens {
  std::vector<RedeemableToken::TokenInput> inputs;
  std::string currency;
};

// Reads the offline tokens paired with the values; surplus entries of the longer list are left
// alone (their files are not even read).
CliResult<SpentTokens> read_inputs(const IssueToken& cmd) {
  SpentTokens spent;
  std::optional<std::string> currency;
  const std::size_t pairs = std::min(cmd.from.size(), cmd.values.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    auto bytes = secure_read_file(cmd.from[i], k_token_file_bound);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    auto token = protos::decode<OfflineToken>(*bytes);
    if (!token) return cli_fail("invalid token file: " + cmd.from[i]);
    if (!token->has_data()) return cli_fail("missing data in master token");
    if (!currency) currency = token->data().currency();
    if (token->data().currency() != *currency) return cli_fail("Tokens must have same currency");
    auto& input = spent.inputs.emplace_back();
    input.set_input(token->data().id());
    input.set_value(cmd.values[i]);
  }
  if (spent.inputs.empty()) return cli_fail("no input tokens found");
  spent.currency = std::move(*currency);
  return spent;
}

CliResult<void> issue(const IssueToken& cmd, Context& context) {
  auto spent = read_inputs(cmd);
  if (!spent) return tl::unexpected(std::move(spent.error()));
  xid::Generator generator = xid::new_generator();
  auto id = generator.new_id();
  if (!id) return cli_fail(id.error().to_string());
  auto address = decode_base64(cmd.to);
  if (!address) return tl::unexpected(CliError(std::move(address.error())));

  RedeemableToken token;
  auto* data = token.mutable_data();
  data->set_id(id->to_vec());
  data->set_address(std::move(*address));
  for (auto& input : spent->inputs) *data->add_inputs() = std::move(input);
  data->set_currency(std::move(spent->currency));

  auto signer = context.signer();
  if (!signer) return tl::unexpected(std::move(signer.error()));
  // The signature covers the data record alone, not the file.
  auto signature = signer->sign_payload(protos::encode(*data));
  if (!signature) return tl::unexpected(CliError(QelError(std::move(signature.error()))));
  *token.mutable_signature() = std::move(*signature);

  const std::string file = "./rt-" + id->encode() + ".tok";
  // Whoever holds the file can redeem it: private like every other token file.
  if (auto written = replace_file(file, protos::encode(token), secret_file); !written) {
    return written;
  }
  return print_line("created redeemable token: " + file);
}

}  // namespace

ChoiceReader<Issue> declare_command_line(Tag<Issue>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Issue>(app, scope);
}

CliResult<void> run(const Issue& cmd, Context& context) {
  return issue(std::get<IssueToken>(cmd), context);
}

}  // namespace qel::cli
