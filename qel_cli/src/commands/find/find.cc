#include "qel_cli/src/commands/find/find.h"

#include "qel_cli/src/commands/find/balances.h"
#include "qel_cli/src/commands/record_reader.h"

namespace qel::cli {
namespace find {
namespace {

// The searches that take their record as it is (found beside their records).
template <class Args>
CliResult<void> search(const Args& args, Context& context) {
  return find(args, context);
}

CliResult<void> search(const FindBalances& args, Context& context) {
  return list_balances(context, args.format);
}

CliResult<void> search(const FindDirectoryEntries& args, Context& context) {
  return find(args.cmd, context);
}

}  // namespace

ChoiceReader<Find> declare_command_line(Tag<Find>, CLI::App& app, GrammarScope& scope) {
  return declare_choice<Find>(app, scope);
}

}  // namespace find

CliResult<void> run(const Find& cmd, Context& context) {
  return std::visit([&](const auto& args) { return find::search(args, context); }, cmd);
}

}  // namespace qel::cli
