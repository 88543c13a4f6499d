/*
 * Each setter writes one field of the held document and then records that field's top-level path
 * in the mask. operation() turns the document, its id, the mask and merge_repeated into one
 * update-document operation. add_masked_path keeps the mask free of duplicates, so the mask's
 * order is the order in which fields were first set. Setters for repeated fields append to what
 * the document already holds, and labels merges by key, so calling one of these twice keeps both
 * calls' values. The explicit instantiations at the end compile, for each of the five document
 * types, only the members that type may use.
 */
#include "sdk/src/collections/document_update.h"

#include <algorithm>

#include "protos/src/collection.h"

namespace qel {

// The id is stored through protos::set_id on an otherwise default document. operation() later
// reads it back through document.id() as the primary key, so whatever bytes arrive here are sent
// unchanged.
template <protos::Pack T>
DocumentUpdate<T> DocumentUpdate<T>::from_id_bytes(std::string id) {
  DocumentUpdate update;
  protos::set_id(update.document, std::move(id));
  return update;
}

// This is a linear search over the mask. A path set twice, for example owner and then owner again,
// keeps its first position, so the mask never lists a path more than once.
template <protos::Pack T>
void DocumentUpdate<T>::add_masked_path(std::string_view path) {
  if (std::find(mask.begin(), mask.end(), path) == mask.end()) mask.emplace_back(path);
}

// The operation is built from scratch on each call, so it can be called repeatedly and reflects
// every setter that ran before it.
template <protos::Pack T>
sdk::Operation DocumentUpdate<T>::operation() const {
  sdk::Operation operation;
  auto* update = operation.mutable_update_document();
  // The collection comes from the type's COLLECTION constant, not from anything stored in the
  // update, so it is fixed per T.
  update->set_collection(std::string(protos::display_name(protos::PackTraits<T>::COLLECTION)));
  update->mutable_primary_key()->set_bytes_value(document.id());
  // The whole document is packed, including fields that no setter touched. The mask written next
  // names which fields are changed.
  update->set_document(protos::pack(document));
  // Present even when empty: an absent mask would ask for the whole document.
  auto* field_mask = update->mutable_field_mask();
  for (const auto& path : mask) field_mask->add_paths(path);
  // The flag is sent unchanged. Left at its default of false, repeated fields named in the mask
  // are replaced rather than merged.
  update->set_merge_repeated(merge_repeated);
  return operation;
}

// owner has no requires clause, so it is available for every T. The path it records is the plain
// field name.
template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::owner(std::string bytes) {
  document.set_owner(std::move(bytes));
  add_masked_path("owner");
  return *this;
}

// The constraint limits this setter to the three listed types; calling it on any other T fails to
// compile rather than at run time.
template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::name(std::string text)
  requires OneOf<T, sdk::RoleBinding, sdk::Role, sdk::model::AccountMetadata>
{
  document.set_name(std::move(text));
  add_masked_path("name");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::description(std::string text)
  requires OneOf<T, sdk::RoleBinding, sdk::Role, sdk::model::Bank>
{
  document.set_description(std::move(text));
  add_masked_path("description");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::role(std::string bytes)
  requires std::same_as<T, sdk::RoleBinding>
{
  document.set_role(std::move(bytes));
  add_masked_path("role");
  return *this;
}

// Both branches record expires_at in the mask, so clearing the field is also sent as a change and
// is not silently dropped.
template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::expires_at(std::optional<std::uint64_t> micros)
  requires std::same_as<T, sdk::RoleBinding>
{
  if (micros) {
    document.set_expires_at(*micros);
  } else {
    document.clear_expires_at();
  }
  add_masked_path("expires_at");
  return *this;
}

// Subjects are moved out of the by-value vector and appended after any the document already holds.
// An empty vector still adds subjects to the mask, and the document's current values are then sent
// for it.
template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::subjects(std::vector<std::string> subjects)
  requires std::same_as<T, sdk::RoleBinding>
{
  for (auto& subject : subjects) document.add_subjects(std::move(subject));
  add_masked_path("subjects");
  return *this;
}

// Each Expression is moved into a newly added element, so the caller's messages are not copied.
template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::expressions(std::vector<sdk::Expression> expressions)
  requires std::same_as<T, sdk::RoleBinding>
{
  for (auto& expression : expressions) *document.add_expressions() = std::move(expression);
  add_masked_path("expressions");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::attributes(std::vector<sdk::Attribute> attributes)
  requires std::same_as<T, sdk::RoleBinding>
{
  for (auto& attribute : attributes) *document.add_attributes() = std::move(attribute);
  add_masked_path("attributes");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::rules(std::vector<sdk::Rule> rules)
  requires std::same_as<T, sdk::Role>
{
  for (auto& rule : rules) *document.add_rules() = std::move(rule);
  add_masked_path("rules");
  return *this;
}

// The std::map is walked in key order. map[key] inserts or overwrites, so setting {a: 1} and then
// {a: 2} leaves a = 2. The key is copied because a map's keys are const; only the value is moved.
template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::labels(std::map<std::string, std::string> labels)
  requires OneOf<T, sdk::RoleBinding, sdk::Role>
{
  auto& map = *document.mutable_labels();
  for (auto& [key, value] : labels) map[key] = std::move(value);
  add_masked_path("labels");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::short_name(std::string text)
  requires std::same_as<T, sdk::model::Bank>
{
  document.set_short_name(std::move(text));
  add_masked_path("short_name");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::display_name(std::string text)
  requires std::same_as<T, sdk::model::Bank>
{
  document.set_display_name(std::move(text));
  add_masked_path("display_name");
  return *this;
}

// This setter appends like the other repeated setters. It records the same path name, accounts, as
// the AccountSet overload; the two overloads differ by parameter type and constraint.
template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::accounts(std::vector<sdk::model::BankAccountRef> accounts)
  requires std::same_as<T, sdk::model::Bank>
{
  for (auto& account : accounts) *document.add_accounts() = std::move(account);
  add_masked_path("accounts");
  return *this;
}

// The enum value is stored as given; nothing here checks which BankStatus it is.
template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::status(sdk::model::Bank::BankStatus status)
  requires std::same_as<T, sdk::model::Bank>
{
  document.set_status(status);
  add_masked_path("status");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::country_code(std::string text)
  requires std::same_as<T, sdk::model::Bank>
{
  document.set_country_code(std::move(text));
  add_masked_path("country_code");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::endpoint(std::string text)
  requires std::same_as<T, sdk::model::Bank>
{
  document.set_endpoint(std::move(text));
  add_masked_path("endpoint");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::logo_url(std::string text)
  requires std::same_as<T, sdk::model::Bank>
{
  document.set_logo_url(std::move(text));
  add_masked_path("logo_url");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::bic_swift_code(std::string text)
  requires std::same_as<T, sdk::model::Bank>
{
  document.set_bic_swift_code(std::move(text));
  add_masked_path("bic_swift_code");
  return *this;
}

// The ids are taken by const reference and each id's to_bytes() is stored, so the caller's vector
// is left untouched.
template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::accounts(const std::vector<AccountId>& accounts)
  requires std::same_as<T, sdk::model::AccountSet>
{
  for (const auto& account : accounts) document.add_accounts(account.to_bytes());
  add_masked_path("accounts");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::profile_image_url(std::string text)
  requires std::same_as<T, sdk::model::AccountMetadata>
{
  document.set_profile_image_url(std::move(text));
  add_masked_path("profile_image_url");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::public_name(std::string text)
  requires std::same_as<T, sdk::model::AccountMetadata>
{
  document.set_public_name(std::move(text));
  add_masked_path("public_name");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::isin(std::string text)
  requires std::same_as<T, sdk::model::AccountMetadata>
{
  document.set_isin(std::move(text));
  add_masked_path("isin");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::dti(std::string text)
  requires std::same_as<T, sdk::model::AccountMetadata>
{
  document.set_dti(std::move(text));
  add_masked_path("dti");
  return *this;
}

template <protos::Pack T>
DocumentUpdate<T>& DocumentUpdate<T>::issuer_bank_id(std::string text)
  requires std::same_as<T, sdk::model::AccountMetadata>
{
  document.set_issuer_bank_id(std::move(text));
  add_masked_path("issuer_bank_id");
  return *this;
}

// Member by member rather than `template class`: a whole-class instantiation would also
// instantiate the setters whose constraints the document fails, and some compilers reject that.
using RoleBindingUpdate = DocumentUpdate<sdk::RoleBinding>;
using RoleUpdate = DocumentUpdate<sdk::Role>;
using BankUpdate = DocumentUpdate<sdk::model::Bank>;
using AccountSetUpdate = DocumentUpdate<sdk::model::AccountSet>;
using AccountMetadataUpdate = DocumentUpdate<sdk::model::AccountMetadata>;

// Each line compiles one member for RoleBinding. A setter missing from a type's block, such as
// rules here, is never compiled for that type. Because the member definitions live only in this
// file, a new setter must be added to every block whose type meets its constraint, or calls to it
// will not link.
template RoleBindingUpdate RoleBindingUpdate::from_id_bytes(std::string);
template void RoleBindingUpdate::add_masked_path(std::string_view);
template sdk::Operation RoleBindingUpdate::operation() const;
template RoleBindingUpdate& RoleBindingUpdate::owner(std::string);
template RoleBindingUpdate& RoleBindingUpdate::name(std::string);
template RoleBindingUpdate& RoleBindingUpdate::description(std::string);
template RoleBindingUpdate& RoleBindingUpdate::role(std::string);
template RoleBindingUpdate& RoleBindingUpdate::expires_at(std::optional<std::uint64_t>);
template RoleBindingUpdate& RoleBindingUpdate::subjects(std::vector<std::string>);
template RoleBindingUpdate& RoleBindingUpdate::expressions(std::vector<sdk::Expression>);
template RoleBindingUpdate& RoleBindingUpdate::attributes(std::vector<sdk::Attribute>);
template RoleBindingUpdate& RoleBindingUpdate::labels(std::map<std::string, std::string>);

// Role gets name, description, rules and labels, plus the shared members, and none of the
// RoleBinding-only setters.
template RoleUpdate RoleUpdate::from_id_bytes(std::string);
template void RoleUpdate::add_masked_path(std::string_view);
template sdk::Operation RoleUpdate::operation() const;
template RoleUpdate& RoleUpdate::owner(std::string);
template RoleUpdate& RoleUpdate::name(std::string);
template RoleUpdate& RoleUpdate::description(std::string);
template RoleUpdate& RoleUpdate::rules(std::vector<sdk::Rule>);
template RoleUpdate& RoleUpdate::labels(std::map<std::string, std::string>);

// Bank has no name setter, and its accounts overload takes BankAccountRef records.
template BankUpdate BankUpdate::from_id_bytes(std::string);
template void BankUpdate::add_masked_path(std::string_view);
template sdk::Operation BankUpdate::operation() const;
template BankUpdate& BankUpdate::owner(std::string);
template BankUpdate& BankUpdate::description(std::string);
template BankUpdate& BankUpdate::short_name(std::string);
template BankUpdate& BankUpdate::display_name(std::string);
template BankUpdate& BankUpdate::accounts(std::vector<sdk::model::BankAccountRef>);
template BankUpdate& BankUpdate::status(sdk::model::Bank::BankStatus);
template BankUpdate& BankUpdate::country_code(std::string);
template BankUpdate& BankUpdate::endpoint(std::string);
template BankUpdate& BankUpdate::logo_url(std::string);
template BankUpdate& BankUpdate::bic_swift_code(std::string);

// Besides the shared members, AccountSet has only owner and the AccountId overload of accounts.
template AccountSetUpdate AccountSetUpdate::from_id_bytes(std::string);
template void AccountSetUpdate::add_masked_path(std::string_view);
template sdk::Operation AccountSetUpdate::operation() const;
template AccountSetUpdate& AccountSetUpdate::owner(std::string);
template AccountSetUpdate& AccountSetUpdate::accounts(const std::vector<AccountId>&);

template AccountMetadataUpdate AccountMetadataUpdate::from_id_bytes(std::string);
template void AccountMetadataUpdate::add_masked_path(std::string_view);
template sdk::Operation AccountMetadataUpdate::operation() const;
template AccountMetadataUpdate& AccountMetadataUpdate::owner(std::string);
template AccountMetadataUpdate& AccountMetadataUpdate::name(std::string);
template AccountMetadataUpdate& AccountMetadataUpdate::profile_image_url(std::string);
template AccountMetadataUpdate& AccountMetadataUpdate::public_name(std::string);
template AccountMetadataUpdate& AccountMetadataUpdate::isin(std::string);
template AccountMetadataUpdate& AccountMetadataUpdate::dti(std::string);
template AccountMetadataUpdate& AccountMetadataUpdate::issuer_bank_id(std::string);

}  // namespace qel
