/*
 * Each list's request is built from a PageBuilder in two steps. First put_page adds the paging
 * part. Then the filter is moved out, and std::visit with an Overloaded set of lambdas routes its
 * one variant alternative to the request field of the same meaning. The setters are defined here,
 * so the explicit instantiations below are what make them linkable for the four filter types. Only
 * the account-set request returns a Result, because its request cannot carry four of the filter's
 * alternatives.
 */
#include "sdk/src/builders/page_builder.h"

#include <utility>
#include <variant>

#include "protos/src/paging.h"

namespace qel {
namespace {

// Sets `page` by the paging rule: absent unless a limit or a last id is given.
template <class Filter, class Request>
void put_page(PageBuilder<Filter>& page, Request& request) {
  auto wire = protos::make_page(page.limit(), page.last_id());
  // The page is moved in only when make_page returned one; otherwise the request's page field
  // stays unset.
  if (wire) *request.mutable_page() = std::move(*wire);
}

// Labels arrive by value so that each value can be moved; keys are copied because map keys are
// const. A key already present in the request's map is overwritten.
template <class Request>
void put_labels(std::map<std::string, std::string> labels, Request& request) {
  auto* map = request.mutable_labels()->mutable_value();
  for (auto& [key, value] : labels) (*map)[key] = std::move(value);
}

// This is one visitor built from several lambdas. std::visit rejects it at compile time if any
// alternative has no matching lambda, so adding an alternative to a filter variant needs a lambda
// in each visit below.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

template <class Filter>
PageBuilder<Filter>& PageBuilder<Filter>::last_id(std::string id) {
  last_id_ = std::move(id);
  return *this;
}

template <class Filter>
PageBuilder<Filter>& PageBuilder<Filter>::limit(std::uint32_t limit) {
  limit_ = limit;
  return *this;
}

// A new filter type needs its own line here, or calls to its setters fail to link.
template class PageBuilder<RoleFilter>;
template class PageBuilder<RoleBindingFilter>;
template class PageBuilder<NameOrOwnerFilter>;
template class PageBuilder<NoFilter>;

sdk::ListRolesRequest to_list_roles_request(PageBuilder<RoleFilter> page) {
  sdk::ListRolesRequest request;
  put_page(page, request);
  // The rvalue overload moves the filter out. The lambdas take alternatives by non-const reference
  // so that their strings and maps can be moved as well.
  RoleFilter filter = std::move(page).filter();
  std::visit(Overloaded{
                 [&](RoleFilter::Name& f) { request.set_name(std::move(f.value)); },
                 [&](RoleFilter::InstanceId& f) { request.set_instance_id(std::move(f.value)); },
                 [&](RoleFilter::Description& f) { request.set_description(std::move(f.value)); },
                 [&](RoleFilter::Labels& f) { put_labels(std::move(f.value), request); },
             },
             filter.value);
  return request;
}

sdk::ListRoleBindingsRequest to_list_role_bindings_request(PageBuilder<RoleBindingFilter> page) {
  sdk::ListRoleBindingsRequest request;
  put_page(page, request);
  RoleBindingFilter filter = std::move(page).filter();
  std::visit(Overloaded{
                 [&](RoleBindingFilter::Name& f) { request.set_name(std::move(f.value)); },
                 [&](RoleBindingFilter::Subject& f) { request.set_subject(std::move(f.value)); },
                 [&](RoleBindingFilter::Description& f) {
                   request.set_description(std::move(f.value));
                 },
                 [&](RoleBindingFilter::Labels& f) { put_labels(std::move(f.value), request); },
             },
             filter.value);
  return request;
}

sdk::ListAccountMetadataRequest to_list_account_metadata_request(
    PageBuilder<NameOrOwnerFilter> page) {
  sdk::ListAccountMetadataRequest request;
  put_page(page, request);
  NameOrOwnerFilter filter = std::move(page).filter();
  std::visit(Overloaded{
                 [&](NameOrOwnerFilter::Owner& f) { request.set_owner(std::move(f.value)); },
                 [&](NameOrOwnerFilter::Name& f) { request.set_name(std::move(f.value)); },
                 [&](NameOrOwnerFilter::PublicName& f) {
                   request.set_public_name(std::move(f.value));
                 },
                 [&](NameOrOwnerFilter::Isin& f) { request.set_isin(std::move(f.value)); },
                 [&](NameOrOwnerFilter::Dti& f) { request.set_dti(std::move(f.value)); },
                 [&](NameOrOwnerFilter::IssuerBankId& f) {
                   request.set_issuer_bank_id(std::move(f.value));
                 },
             },
             filter.value);
  return request;
}

Result<sdk::ListAccountSetsRequest> to_list_account_sets_request(
    PageBuilder<NameOrOwnerFilter> page) {
  sdk::ListAccountSetsRequest request;
  put_page(page, request);
  NameOrOwnerFilter filter = std::move(page).filter();
  if (auto* owner = std::get_if<NameOrOwnerFilter::Owner>(&filter.value)) {
    request.set_owner(std::move(owner->value));
  } else if (auto* name = std::get_if<NameOrOwnerFilter::Name>(&filter.value)) {
    request.set_name(std::move(name->value));
  } else {
    // This is reached for the PublicName, Isin, Dti and IssuerBankId alternatives.
    return fail(QelError::invalid_transaction());
  }
  return request;
}

sdk::ListBanksRequest to_list_banks_request(PageBuilder<NoFilter> page) {
  sdk::ListBanksRequest request;
  put_page(page, request);
  return request;
}

}  // namespace qel
