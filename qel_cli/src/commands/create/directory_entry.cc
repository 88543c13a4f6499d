/*
 * Turns a directory-entry command into one call on an authorized directory-service client.
 * create_directory_entry sets up the client before it looks at the entry, then visits the entry
 * and passes the client to one of three helpers. Each helper maps a failed call through
 * directory_change_error and prints its success text only after the call returns.
 */
#include "qel_cli/src/commands/create/directory_entry.h"

#include <google/protobuf/empty.pb.h>
#include <grpcpp/support/status.h>

#include <optional>

#include "protos/src/service_stubs.h"
#include "qel_cli/src/commands/directory_client.h"
#include "qel_cli/src/commands/overloaded.h"
#include "qel_cli/src/output.h"
#include "codecs/src/debug_escape.h"

namespace qel::cli {
namespace {

using protos::DirectoryServiceClient;

// The type's name upper-cased as the full Unicode mapping would for the three names: besides
// ASCII only the dotless i ("\u0131") becomes one of their letters.
std::string upper_alias_type(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The dotless i takes two bytes in UTF-8, so the index also skips the second one; a lone final
    // first byte fails the bound check and is copied unchanged.
    if (c == '\xC4' && i + 1 < text.size() && text[i + 1] == '\xB1') {
      out.push_back('I');
      ++i;
    } else {
      // Only ASCII lower-case letters change and any other byte passes through, so 'Email' gives
      // 'EMAIL', and 'emaıl' with a dotless i also gives 'EMAIL'.
      out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
  }
  return out;
}

std::optional<directory::Alias::Type> alias_type_of(std::string_view text) {
  // Matching is exact after upper-casing, so 'e-mail' or a padded ' email' gives nullopt.
  const std::string upper = upper_alias_type(text);
  if (upper == "HANDLE") return directory::Alias::HANDLE;
  if (upper == "EMAIL") return directory::Alias::EMAIL;
  if (upper == "PHONE") return directory::Alias::PHONE;
  return std::nullopt;
}

CliResult<void> create_alias(DirectoryServiceClient& client, const DirEntryAlias& entry) {
  const auto type = alias_type_of(entry.alias_type);
  if (!type) return cli_fail("Invalid alias type");
  directory::Alias alias;
  alias.set_handle(entry.handle);
  alias.set_display_name(entry.display_name);
  // The account set id goes out as its raw bytes.
  alias.set_account_set_id(std::string(entry.account_set_id.begin(), entry.account_set_id.end()));
  alias.set_operator_(entry.operator_);
  alias.set_alias_type(*type);
  if (auto sent = client.create_alias(alias); !sent) {
    return tl::unexpected(directory_change_error(sent.error()));
  }
  // A failed print still fails the command, even though the alias was already created.
  return print_line("Alias entry for handle '" + entry.handle + "' created successfully.");
}

CliResult<void> create_ledger_entry(DirectoryServiceClient& client, const DirEntryLedger& entry) {
  directory::Ledger ledger;
  ledger.set_operator_(entry.operator_);
  ledger.set_url(entry.url);
  if (auto sent = client.create_ledger(ledger); !sent) {
    return tl::unexpected(directory_change_error(sent.error()));
  }
  return print_line("Ledger entry created successfully.");
}

// The answer in its pretty debug form, each text quoted with escapes.
std::string pretty_object_url(const directory::ObjectUrlResponse& answer) {
  return "ObjectUrlResponse {\n    presigned_url: " + debug_string(answer.presigned_url()) +
         ",\n    object_id: " + debug_string(answer.object_id()) +
         ",\n    url: " + debug_string(answer.url()) + ",\n}";
}

CliResult<void> create_object_url(DirectoryServiceClient& client) {
  auto answer = client.create_object_url(google::protobuf::Empty());
  if (!answer) return tl::unexpected(directory_change_error(answer.error()));
  return print_line(pretty_object_url(*answer) + "\nObject URL created successfully.");
}

}  // namespace

CliResult<void> create_directory_entry(const CreateDirectoryEntry& entry, Context& context) {
  // The client comes first, so a missing token fails the command even when the alias type is
  // invalid.
  auto client = authorized_directory_client(context, TokenFileFailure::NotFound);
  if (!client) return tl::unexpected(std::move(client.error()));
  // The first * unwraps the result and the second reaches the client it holds.
  return std::visit(Overloaded{
                        [&](const DirEntryAlias& alias) { return create_alias(**client, alias); },
                        [&](const DirEntryLedger& ledger) { return create_ledger_entry(**client, ledger); },
                        [&](const DirEntryObjectUrl&) { return create_object_url(**client); },
                    },
                    entry.cmd);
}

}  // namespace qel::cli
