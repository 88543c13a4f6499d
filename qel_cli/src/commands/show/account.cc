/*
 * Turns an id text into a checked AccountId and answers one question about it, each answer
 * printing one line. run converts the id with try_convert, then std::visit picks the answer
 * overload that matches the question's alternative. The two descendant questions convert their
 * parent text with the same try_convert, so a bad parent is reported only after the id itself has
 * passed.
 */
#include "qel_cli/src/commands/show/account.h"

#include "qel_cli/src/collections/pretty_id.h"
#include "qel_cli/src/output.h"

namespace qel::cli::show {
namespace {

std::string_view bool_text(bool value) { return value ? "true" : "false"; }

// The parent id, printed as a UUID whatever form the id was typed in.
CliResult<void> answer(const ParentId&, const AccountId& id) {
  // An empty parent means a root account; that is a notice rather than a failure, so the result is
  // still success.
  auto parent = id.parent();
  if (!parent) {
    write_stderr("account is root\n");
    return {};
  }
  return print_line(collections::PrettyId::from_bytes(parent->to_bytes()).to_string());
}

CliResult<void> answer(const IsIssuance&, const AccountId& id) {
  return print_line(bool_text(id.is_issuance()));
}

CliResult<void> answer(const IsLeaf&, const AccountId& id) {
  return print_line(bool_text(id.is_leaf()));
}

// The depth byte itself: twice the number of levels, plus one for a leaf.
CliResult<void> answer(const Depth&, const AccountId& id) {
  // Only the lowest byte of the low bits counts: a low byte of 0x05 prints 5.
  return print_line(std::to_string(id.low_bits() & 0xff));
}

CliResult<void> answer(const IsDescendantOf& question, const AccountId& id) {
  auto parent = try_convert(question.parent);
  if (!parent) return tl::unexpected(std::move(parent.error()));
  return print_line(bool_text(id.is_descendant_of(*parent)));
}

CliResult<void> answer(const IsEqOrDescendantOf& question, const AccountId& id) {
  auto parent = try_convert(question.parent);
  if (!parent) return tl::unexpected(std::move(parent.error()));
  return print_line(bool_text(id.is_eq_or_descendant_of(*parent)));
}

}  // namespace

CliResult<AccountId> try_convert(std::string_view text) {
  auto pretty = collections::PrettyId::from_str(text);
  if (!pretty) return tl::unexpected(CliError(std::move(pretty.error())));
  std::string bytes = pretty->to_bytes();
  // A shorter id has no depth byte to read.
  if (bytes.size() < AccountId::k_size) return cli_fail("account id requires 16 bytes");
  // Longer input keeps only its first 16 bytes, so 20 bytes of hex lose their last 4 before the id
  // is parsed.
  bytes.resize(AccountId::k_size);
  auto id = AccountId::try_from_be_slice(bytes);
  if (!id) return cli_fail(std::string(to_string(id.error())));
  return *id;
}

CliResult<void> run(const Account& question, const std::string& id) {
  auto checked = try_convert(id);
  if (!checked) return tl::unexpected(std::move(checked.error()));
  return std::visit([&](const auto& q) { return answer(q, *checked); }, question);
}

}  // namespace qel::cli::show
