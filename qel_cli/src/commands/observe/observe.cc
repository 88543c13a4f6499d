/*
 * Runs the `observe` family. `run` visits the parsed variant, and each alternative builds an
 * account filter from its ids and optional starting transaction, opens the matching stream on the
 * context's ledger client and passes it to `print_stream`. That function pulls and prints one item
 * at a time in the record's format. The first failure (opening, an error item or a print) becomes
 * the command's error, and a stream that simply ends gives success. The subcommands are declared
 * through the generic `declare_choice`.
 */
#include "qel_cli/src/commands/observe/observe.h"

#include "qel_cli/src/commands/record_reader.h"
#include "qel_cli/src/context/context.h"
#include "sdk/src/format/pretty_print.h"
#include "sdk/src/qel_core_client.h"
#include "sdk/src/types/transaction_metrics.h"

namespace qel::cli {
namespace {

// Fills a filter with the accounts, in order, and the starting point when one was given.
template <class Marker>
AccountFilter<Marker> with_accounts(AccountFilter<Marker> filter, const std::vector<AccountId>& ids,
                                    std::optional<std::uint64_t> starting_from) {
  // Ids go in as given, repeats included; an empty list adds no account to the filter.
  for (const AccountId& id : ids) filter.involves(id);
  if (starting_from) filter.starting_from(*starting_from);
  return filter;
}

// Prints every item until the stream ends; an error item or a failed print ends the run. One
// item is held at a time.
template <class T>
CliResult<void> print_stream(Result<Stream<T>> opened, Format format) {
  if (!opened) return tl::unexpected(CliError(std::move(opened.error())));
  Stream<T> stream = std::move(*opened);
  // `next()` gives an empty value when the stream ends, which leaves the loop with success;
  // otherwise it holds either an item or the stream's error.
  while (auto item = stream.next()) {
    if (!*item) return tl::unexpected(CliError(std::move(item->error())));
    // A print error keeps only its message text in the CLI failure.
    if (auto printed = print(**item, format); !printed) {
      return cli_fail(printed.error().message());
    }
  }
  return {};
}

CliResult<void> observe(const ObserveAccounts& cmd, Context& context) {
  auto filter = with_accounts(AccountFilter<>(), cmd.ids, cmd.starting_from);
  return print_stream(context.ledger_client().observe_accounts(std::move(filter)), cmd.format);
}

CliResult<void> observe(const ObserveActions& cmd, Context& context) {
  // Only the actions stream starts from a filter that carries a name; the other three start from
  // an empty filter.
  auto filter = with_accounts(AccountFilter<>::name(cmd.name), cmd.ids, cmd.starting_from);
  return print_stream(context.ledger_client().observe_actions(std::move(filter)), cmd.format);
}

CliResult<void> observe(const ObserveMetrics& cmd, Context& context) {
  auto filter = with_accounts(AccountFilter<>(), cmd.ids, cmd.starting_from);
  return print_stream(context.ledger_client().observe_metrics(std::move(filter)), cmd.format);
}

CliResult<void> observe(const ObserveTransfers& cmd, Context& context) {
  auto filter = with_accounts(AccountFilter<>(), cmd.ids, cmd.starting_from);
  return print_stream(context.ledger_client().observe_transfers(std::move(filter)), cmd.format);
}

}  // namespace

ChoiceReader<Observe> declare_command_line(Tag<Observe>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Observe>(app, scope);
}

CliResult<void> run(const Observe& cmd, Context& context) {
  return std::visit([&](const auto& subcommand) { return observe(subcommand, context); }, cmd);
}

}  // namespace qel::cli
