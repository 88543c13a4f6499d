/*
 * Runs the directory-service side of `find`: `find` gets an authorized directory client from the
 * context, then makes one call, either an alias search by handle prefix or a ledger listing. Each
 * returned alias is converted to PrettyAlias and printed in its multi-line debug form, while
 * ledgers are printed straight from the protobuf message. The first failed conversion or print
 * stops the output and becomes the command's error, so lines printed before it remain on screen.
 */
#include "qel_cli/src/commands/find/directory_entry.h"

#include <google/protobuf/empty.pb.h>

#include "directory/api.pb.h"
#include "protos/src/service_stubs.h"
#include "qel_cli/src/commands/directory_client.h"
#include "qel_cli/src/output.h"
#include "codecs/src/debug_escape.h"

namespace qel::cli::find {
namespace {

// Aliases come a page of 20 at a time; the operator passes the next token back.
constexpr int k_alias_page_size = 20;

// Handle breaks out to the return after the switch, and so does any value outside the three
// enumerators, so a name is returned in every case.
std::string_view alias_type_name(PrettyAlias::AliasType type) {
  switch (type) {
    case PrettyAlias::AliasType::Email: return "Email";
    case PrettyAlias::AliasType::Phone: return "Phone";
    case PrettyAlias::AliasType::Handle: break;
  }
  return "Handle";
}

// The same layout as the PrettyAlias form, with each string field quoted through debug_string.
std::string debug_pretty(const directory::Ledger& ledger) {
  return "Ledger {\n    operator: " + debug_string(ledger.operator_()) +
         ",\n    url: " + debug_string(ledger.url()) + ",\n}";
}

CliResult<void> find_alias(protos::DirectoryServiceClient& client, const DirEntryAlias& cmd) {
  directory::SearchAliasesRequest request;
  request.set_handle_prefix(cmd.handle);
  request.set_page_size(k_alias_page_size);
  // An absent token or subject is sent as the empty string, the same as giving it empty.
  request.set_page_token(cmd.page_token.value_or(""));
  request.set_subject(cmd.subject.value_or(""));
  auto answer = client.search_aliases(request);
  if (!answer) return tl::unexpected(directory_call_error(answer.error()));
  for (const directory::Alias& alias : answer->aliases()) {
    auto pretty = PrettyAlias::try_from(alias);
    // A single alias that cannot be converted, say one whose account set id has 15 bytes, fails
    // the whole command after the aliases before it were already printed.
    if (!pretty) return tl::unexpected(std::move(pretty.error()));
    if (auto printed = print_line(debug_pretty(*pretty)); !printed) return printed;
  }
  // The token line is printed even when the token is empty, with control characters escaped first.
  return print_line("next: " + escape_control_characters(answer->next_page_token()));
}

CliResult<void> list_ledgers(protos::DirectoryServiceClient& client) {
  auto answer = client.list_ledgers(google::protobuf::Empty());
  if (!answer) return tl::unexpected(directory_call_error(answer.error()));
  for (const directory::Ledger& ledger : answer->ledgers()) {
    if (auto printed = print_line(debug_pretty(ledger)); !printed) return printed;
  }
  return {};
}

}  // namespace

CliResult<PrettyAlias> PrettyAlias::try_from(const directory::Alias& alias) {
  auto id = uuid_from_bytes(alias.account_set_id());
  // The id is checked before any field is copied, so a failed alias yields only the error.
  if (!id) return tl::unexpected(std::move(id.error()));
  PrettyAlias out;
  out.handle = alias.handle();
  // Compared as raw numbers rather than enum names: 1 becomes Email and 2 becomes Phone.
  const int type = static_cast<int>(alias.alias_type());
  out.alias_type = type == 1 ? AliasType::Email : type == 2 ? AliasType::Phone : AliasType::Handle;
  out.account_set_id = *id;
  out.operator_ = alias.operator_();
  return out;
}

std::string debug_pretty(const PrettyAlias& alias) {
  return "PrettyAlias {\n    _handle: " + debug_string(alias.handle) +
         ",\n    _alias_type: " + std::string(alias_type_name(alias.alias_type)) +
         ",\n    _account_set_id: " + format_uuid(alias.account_set_id) +
         ",\n    _operator: " + debug_string(alias.operator_) + ",\n}";
}

CliResult<void> find(const DirEntry& cmd, Context& context) {
  auto client = authorized_directory_client(context, TokenFileFailure::AsRead);
  if (!client) return tl::unexpected(std::move(client.error()));
  // DirEntry has two alternatives, so anything that is not an alias search is the ledger listing.
  if (const auto* alias = std::get_if<DirEntryAlias>(&cmd)) return find_alias(**client, *alias);
  return list_ledgers(**client);
}

}  // namespace qel::cli::find
