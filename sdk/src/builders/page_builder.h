#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>

#include "sdk/api.pb.h"
#include "sdk/src/builders/page_filter.h"
#include "sdk/src/error/qel_error.h"

namespace qel {

// One page of a document list: the filter part, and the last id and limit (both absent when
// new). Setters replace their field and return the builder.
template <class Filter>
class PageBuilder {
 public:
  // A page with no last id and no limit.
  static PageBuilder new_(Filter filter) { return PageBuilder(std::move(filter)); }
  explicit PageBuilder(Filter filter) : filter_(std::move(filter)) {}
  // The bank list's page, which has no filter part.
  PageBuilder()
    requires std::same_as<Filter, NoFilter>
  = default;

  // The id of the last item of the previous page (bytes).
  PageBuilder& last_id(std::string id);
  PageBuilder& limit(std::uint32_t limit);

  const Filter& filter() const& { return filter_; }
  Filter filter() && { return std::move(filter_); }
  const std::optional<std::string>& last_id() const { return last_id_; }
  std::optional<std::uint32_t> limit() const { return limit_; }

 private:
  Filter filter_;
  std::optional<std::string> last_id_;
  std::optional<std::uint32_t> limit_;
};

// The request records of the document lists: the filter alternative in the request's field of
// the same meaning (labels as a MapWrapper), and `page` absent when neither a limit nor a last id
// is set, else {limit or 20, last id or empty}.
sdk::ListRolesRequest to_list_roles_request(PageBuilder<RoleFilter> page);
sdk::ListRoleBindingsRequest to_list_role_bindings_request(PageBuilder<RoleBindingFilter> page);
sdk::ListAccountMetadataRequest to_list_account_metadata_request(
    PageBuilder<NameOrOwnerFilter> page);
// The account-set request has no field for the four metadata-only alternatives, and sending it
// without a filter would list every set: those are refused with InvalidTransaction.
Result<sdk::ListAccountSetsRequest> to_list_account_sets_request(
    PageBuilder<NameOrOwnerFilter> page);
sdk::ListBanksRequest to_list_banks_request(PageBuilder<NoFilter> page);

}  // namespace qel
