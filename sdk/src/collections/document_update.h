#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protos/src/pack.h"
#include "sdk/document.pb.h"
#include "sdk/model/model.pb.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/account/account_id.h"
#include "sdk/src/document_id.h"

namespace qel {

// True when T is one of the listed document types.
template <class T, class... Ts>
concept OneOf = (std::same_as<T, Ts> || ...);

// A partial update of one stored document: the document carries its id and the new values, the
// mask names the changed top-level fields (each once, in the order first changed). Each setter
// changes the document field and then records the field's path; calls chain.
template <protos::Pack T>
class DocumentUpdate {
 public:
  T document;
  std::vector<std::string> mask;
  // Asks the ledger to merge repeated fields instead of replacing them.
  bool merge_repeated = false;

  // A default document holding only the id's bytes, an empty mask, merge_repeated false.
  template <DocumentId Id>
  static DocumentUpdate new_(Id id) {
    return from_id_bytes(into_vec(std::move(id)));
  }
  // The same from the id's bytes.
  static DocumentUpdate from_id_bytes(std::string id);

  // Appends `path` to the mask unless an equal path is already there.
  void add_masked_path(std::string_view path);
  // The update-document operation: collection, the id as a bytes primary key, the whole
  // document packed, the mask (present even when empty) and merge_repeated. Leaves the update
  // unchanged.
  sdk::Operation operation() const;

  // Replace.
  DocumentUpdate& owner(std::string bytes);
  DocumentUpdate& name(std::string text)
    requires OneOf<T, sdk::RoleBinding, sdk::Role, sdk::model::AccountMetadata>;
  DocumentUpdate& description(std::string text)
    requires OneOf<T, sdk::RoleBinding, sdk::Role, sdk::model::Bank>;
  DocumentUpdate& role(std::string bytes)
    requires std::same_as<T, sdk::RoleBinding>;
  // Replace; an absent value clears the field.
  DocumentUpdate& expires_at(std::optional<std::uint64_t> micros)
    requires std::same_as<T, sdk::RoleBinding>;
  // Append, in order.
  DocumentUpdate& subjects(std::vector<std::string> subjects)
    requires std::same_as<T, sdk::RoleBinding>;
  DocumentUpdate& expressions(std::vector<sdk::Expression> expressions)
    requires std::same_as<T, sdk::RoleBinding>;
  DocumentUpdate& attributes(std::vector<sdk::Attribute> attributes)
    requires std::same_as<T, sdk::RoleBinding>;
  DocumentUpdate& rules(std::vector<sdk::Rule> rules)
    requires std::same_as<T, sdk::Role>;
  // Merge: a key already present takes the new value.
  DocumentUpdate& labels(std::map<std::string, std::string> labels)
    requires OneOf<T, sdk::RoleBinding, sdk::Role>;
  DocumentUpdate& short_name(std::string text)
    requires std::same_as<T, sdk::model::Bank>;
  DocumentUpdate& display_name(std::string text)
    requires std::same_as<T, sdk::model::Bank>;
  // Append, in order.
  DocumentUpdate& accounts(std::vector<sdk::model::BankAccountRef> accounts)
    requires std::same_as<T, sdk::model::Bank>;
  DocumentUpdate& status(sdk::model::Bank::BankStatus status)
    requires std::same_as<T, sdk::model::Bank>;
  DocumentUpdate& country_code(std::string text)
    requires std::same_as<T, sdk::model::Bank>;
  DocumentUpdate& endpoint(std::string text)
    requires std::same_as<T, sdk::model::Bank>;
  DocumentUpdate& logo_url(std::string text)
    requires std::same_as<T, sdk::model::Bank>;
  DocumentUpdate& bic_swift_code(std::string text)
    requires std::same_as<T, sdk::model::Bank>;
  // Append each id's 16 bytes, in order.
  DocumentUpdate& accounts(const std::vector<AccountId>& accounts)
    requires std::same_as<T, sdk::model::AccountSet>;
  DocumentUpdate& profile_image_url(std::string text)
    requires std::same_as<T, sdk::model::AccountMetadata>;
  DocumentUpdate& public_name(std::string text)
    requires std::same_as<T, sdk::model::AccountMetadata>;
  DocumentUpdate& isin(std::string text)
    requires std::same_as<T, sdk::model::AccountMetadata>;
  DocumentUpdate& dti(std::string text)
    requires std::same_as<T, sdk::model::AccountMetadata>;
  DocumentUpdate& issuer_bank_id(std::string text)
    requires std::same_as<T, sdk::model::AccountMetadata>;
};

}  // namespace qel
