// The whole-input readings of `find balances`: one list of Account records in JSON, YAML or RON.

#include "qel_cli/src/collections/json_tokens.h"
#include "qel_cli/src/commands/find/account_list_ron.h"
#include "qel_cli/src/commands/find/balances.h"
#include "sdk/src/format/read_value.h"

namespace qel::cli::find {
namespace {

using accounts::Account;
using collections::JsonCursor;
using collections::JsonFault;
using Kind = collections::JsonToken::Kind;
// The fallible result used by every reader step below; a fault is passed up unchanged or gets its
// place added by the cursor.
template <class T>
using Read = tl::expected<T, JsonFault>;

// The expected-type text reported when a list element is neither an object nor an array.
constexpr std::string_view k_record = "struct Account";

// An object with the key "id" (other keys passed over), or an array holding the id alone.
class AccountJsonReader {
 public:
  explicit AccountJsonReader(JsonCursor& in) : in_(in) {}

  Read<std::vector<Account>> accounts() {
    if (in_.peek().kind != Kind::BeginArray) return tl::unexpected(in_.invalid_type("a sequence"));
    in_.take();
    std::vector<Account> out;
    while (in_.peek().kind != Kind::EndArray) {
      // Tested before record(), which would otherwise report a tokenizer error token as a wrong
      // type rather than as the syntax fault it is.
      if (in_.peek().kind == Kind::Error) {
        return tl::unexpected(JsonCursor::syntax_fault(in_.peek()));
      }
      auto account = record();
      // Each record fault is passed through in_.placed with the list's ']' as its closing
      // character.
      if (!account) return tl::unexpected(in_.placed(std::move(account.error()), ']'));
      out.push_back(std::move(*account));
    }
    // Consumes the ']' on which the loop stopped.
    in_.take();
    return out;
  }

 private:
  Read<Account> record() {
    if (in_.peek().kind == Kind::BeginObject) return record_object();
    if (in_.peek().kind == Kind::BeginArray) return record_sequence();
    return tl::unexpected(in_.invalid_type(k_record));
  }

  // The token must be a string. A hex decoding failure keeps HexAccountId's message and is placed
  // at the token's end offset.
  Read<AccountId> id() {
    if (in_.peek().kind != Kind::String) {
      return tl::unexpected(in_.invalid_type(HexAccountId::k_expecting));
    }
    const auto& token = in_.take();
    auto id = HexAccountId::read(token.text);
    if (!id) return tl::unexpected(JsonFault{id.error().message, token.end});
    return *id;
  }

  // Keys other than "id" have their values skipped. A second "id" fails before its value is read.
  // After the keys, an error token is reported as a syntax fault before any missing-id check.
  Read<Account> record_object() {
    in_.take();
    std::optional<AccountId> found;
    const auto fault = [&](JsonFault f) { return tl::unexpected(in_.placed(std::move(f), '}')); };
    while (in_.peek().kind == Kind::Key) {
      const std::string key = in_.take().text;
      if (key != "id") {
        in_.skip_value();
        continue;
      }
      if (found) return fault({ReadMessages().duplicate_field("id"), {}});
      auto value = id();
      if (!value) return fault(std::move(value.error()));
      found = *value;
    }
    if (in_.peek().kind == Kind::Error) return tl::unexpected(JsonCursor::syntax_fault(in_.peek()));
    if (!found) return fault({ReadMessages().missing_field("id"), {}});
    in_.take();
    return Account{*found};
  }

  // Accepts exactly one element. An empty array gets the length error for 0 elements, and end_list
  // reports anything left before ']'.
  Read<Account> record_sequence() {
    in_.take();
    if (in_.peek().kind == Kind::EndArray) {
      return tl::unexpected(
          in_.placed({ReadMessages().invalid_length(0, "struct Account with 1 element"), {}}, ']'));
    }
    auto value = id();
    if (!value) return tl::unexpected(in_.placed(std::move(value.error()), ']'));
    if (auto fault = in_.end_list()) return tl::unexpected(std::move(*fault));
    return Account{*value};
  }

  JsonCursor& in_;
};

// Tokenizes the whole text first. end_text then refuses anything after the list, so a valid list
// followed by more JSON still fails.
CliResult<std::vector<Account>> read_json(std::string_view text) {
  JsonCursor in(text, collections::read_json_tokens(text));
  auto accounts = AccountJsonReader(in).accounts();
  if (!accounts) return tl::unexpected(in.to_error(accounts.error()));
  if (auto fault = in.end_text()) return tl::unexpected(in.to_error(*fault));
  return std::move(*accounts);
}

// A record is a mapping: the list form of batch records does not apply here.
const ReadRules& account_list_rules() {
  // Built once, on the first call, from a copy of the batch-file rules with only sequence_records
  // turned off.
  static const ReadRules k_rules = [] {
    ReadRules rules = batch_file_rules();
    rules.sequence_records = false;
    return rules;
  }();
  return k_rules;
}

// The reader's message with its place, as the parser's own messages give it.
CliError placed(const TextError& error) {
  if (error.line == 0 || error.message.find(" at line ") != std::string::npos) {
    return CliError::message(error.message);
  }
  return CliError::message(error.message + " at line " + std::to_string(error.line) +
                           " column " + std::to_string(error.column));
}

CliResult<std::vector<Account>> read_yaml(std::string_view text) {
  auto node = parse_yaml(text);
  if (!node) return tl::unexpected(placed(node.error()));
  auto accounts = read_list<Account>(*node, account_list_rules());
  if (!accounts) return tl::unexpected(placed(accounts.error()));
  return std::move(*accounts);
}

}  // namespace

// Only JSON and YAML have their own reader. Every other format, raw included, is read as RON.
CliResult<std::vector<Account>> read_account_list(std::string_view text, Format format) {
  switch (format) {
    case Format::Json: return read_json(text);
    case Format::Yaml: return read_yaml(text);
    default: break;
  }
  auto accounts = read_ron_account_list(text);
  if (!accounts) return tl::unexpected(std::move(accounts.error()));
  return std::move(*accounts);
}

}  // namespace qel::cli::find
