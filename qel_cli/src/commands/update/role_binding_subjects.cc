/*
 * Changes the subject list of one role binding on the client. update_role_binding_subjects fetches
 * the binding and decodes each given subject from base64. changed_subjects then builds the new
 * list for add or remove, and the result is written back as one document update. Any failure
 * returns before anything is written, and the success line is printed only after the write call
 * succeeds.
 */
#include "qel_cli/src/commands/update/role_binding_subjects.h"

#include <algorithm>
#include <utility>

#include "qel_cli/src/commands/create/create_run.h"
#include "qel_cli/src/commands/update/store_update.h"
#include "sdk/src/collections/document_builder.h"
#include "sdk/src/qel_core_client.h"
#include "sdk/src/qel_core_client/transaction_functions.h"
#include "codecs/src/base64.h"

namespace qel::cli {
namespace {

const Uuid& id_of(const RoleBindingSubjects& cmd) {
  // Both alternatives have id and subjects fields, so one generic lambda serves either.
  return std::visit([](const auto& args) -> const Uuid& { return args.id; }, cmd);
}

const std::vector<std::string>& texts_of(const RoleBindingSubjects& cmd) {
  return std::visit([](const auto& args) -> const std::vector<std::string>& { return args.subjects; },
                    cmd);
}

bool holds(const std::vector<std::string>& list, const std::string& subject) {
  return std::find(list.begin(), list.end(), subject) != list.end();
}

}  // namespace

CliResult<std::vector<std::string>> changed_subjects(const RoleBindingSubjects& cmd,
                                                     std::vector<std::string> stored,
                                                     const std::vector<std::string>& given) {
  if (std::holds_alternative<RoleBindingAddSubjectsArgs>(cmd)) {
    for (const std::string& subject : given) {
      // Every given subject is checked before anything is appended, so one clash leaves the list
      // unchanged. Repeats inside the given list are not compared with each other: stored [] plus
      // given [x, x] gives [x, x].
      if (holds(stored, subject)) return cli_fail("One or more subjects already exist");
    }
    stored.insert(stored.end(), given.begin(), given.end());
    return stored;
  }
  for (const std::string& subject : given) {
    if (!holds(stored, subject)) return cli_fail("One or more subjects do not exist");
  }
  // Removes every copy, so stored [a, b, a] with given [a] gives [b].
  std::erase_if(stored, [&](const std::string& subject) { return holds(given, subject); });
  return stored;
}

CliResult<void> update_role_binding_subjects(const RoleBindingSubjects& cmd, CreateRun& run) {
  const QelCoreClient& client = run.ledger_client();
  const Uuid& id = id_of(cmd);
  auto binding = client.get_role_binding(std::string(id.begin(), id.end()));
  if (!binding) return tl::unexpected(CliError(std::move(binding.error())));
  std::vector<std::string> given;
  for (const std::string& text : texts_of(cmd)) {
    auto bytes = decode_base64(text);
    if (!bytes) return tl::unexpected(CliError(std::move(bytes.error())));
    given.push_back(std::move(*bytes));
  }
  // The stored list is moved in because changed_subjects takes it by value and returns the edited
  // copy.
  auto subjects = changed_subjects(cmd, std::move(binding->subjects), given);
  if (!subjects) return tl::unexpected(std::move(subjects.error()));
  // merge_repeated stays false: the sent list replaces the stored one as a whole.
  auto update = DocumentUpdate<sdk::RoleBinding>::from_id_bytes(binding->id.to_vec());
  update.subjects(std::move(*subjects));
  DocumentBuilder builder;
  builder.update(update);
  // A failure of this write returns before the success line is printed.
  auto sent = documents(run.ledger_client(),
                        Ctx<DocumentBuilder>{std::move(builder), run.context_id()});
  if (!sent) return tl::unexpected(CliError(std::move(sent.error())));
  return run.print_line("Role binding subjects updated successfully");
}

}  // namespace qel::cli
