/*
 * Serves the get and list queries over stored documents. Each route opens a signed request. A get
 * returns the stored bytes under the request's id. A list walks a collection in key order,
 * decoding each document, applying a per-type filter and cutting a page. Paged answers carry the
 * request again with its page moved on, so a client repeats it to read the next page.
 * add_document_queries binds each collection name to its request, response, document and filter
 * types.
 */
#include "tests/ledger/document_queries.h"

#include <algorithm>

#include "protos/src/service_methods.h"
#include "sdk/model/model.pb.h"
#include "sdk/rbac.pb.h"
#include "sdk/transaction/transaction.pb.h"

namespace qel::test_support::ledger {
namespace {

using google::protobuf::Map;

// Every wanted label must be present with the same value. Extra labels on the document are
// allowed, and an empty wanted set matches every document.
bool has_labels(const Map<std::string, std::string>& labels, const sdk::MapWrapper& wanted) {
  return std::all_of(wanted.value().begin(), wanted.value().end(), [&](const auto& entry) {
    auto found = labels.find(entry.first);
    return found != labels.end() && found->second == entry.second;
  });
}

// One page of the documents of type Doc that `matches` selects, after `page.last_id` in key
// order. Fills `next_page` and yields true when more such documents follow.
template <class Doc, class Matches>
bool select_page(const Documents& documents, const sdk::Page* page, Matches matches,
                 std::vector<Doc>& selected, sdk::Page& next_page) {
  // With no page or a zero limit, the default page size applies.
  const std::uint32_t limit = page != nullptr && page->limit() != 0 ? page->limit() : k_default_page_size;
  // upper_bound starts strictly after last_id, so the document that ended the previous page is not
  // repeated.
  auto it = page != nullptr && !page->last_id().empty() ? documents.upper_bound(page->last_id())
                                                        : documents.begin();
  for (; it != documents.end(); ++it) {
    auto document = protos::decode<Doc>(it->second);
    // Documents that fail to decode are skipped as if they did not match.
    if (!document || !matches(*document)) continue;
    // The resume point is the key just before the first match that did not fit. With limit 2, keys
    // a and b matching, c not, and d matching, the page is a, b and last_id is c, so the next page
    // starts at d. That iterator has a predecessor, since at least one document was taken before
    // it.
    if (selected.size() == limit) {
      next_page.set_limit(limit);
      next_page.set_last_id(std::prev(it)->first);
      return true;
    }
    selected.push_back(std::move(*document));
  }
  return false;
}

// A get route: the document of `collection` whose key is the request's id.
template <class Request>
UnaryRoute get_route(std::string collection, std::string what) {
  return [collection, what](LedgerState& state, std::string_view bytes) -> Answer<std::string> {
    auto request = open_signed_request<Request>(bytes);
    if (!request) return tl::unexpected(request.error());
    // The stored bytes are returned as they are, without decoding.
    const std::string* stored = state.documents.find(collection, request->id());
    if (stored == nullptr) return tl::unexpected(not_found(what));
    return *stored;
  };
}

// A list route over `collection`: `add` appends a document to the answer; `matches` applies
// the request's filter.
template <class Request, class Response, class Doc, class Matches, class Add>
UnaryRoute list_route(std::string collection, Matches matches, Add add) {
  // Captures the collection and both callables by value, so the route outlives this call.
  return [=](LedgerState& state, std::string_view bytes) -> Answer<std::string> {
    auto request = open_signed_request<Request>(bytes);
    if (!request) return tl::unexpected(request.error());
    std::vector<Doc> selected;
    sdk::Page next_page;
    // The filter lambda binds this request, so each document is judged against the request's own
    // filter.
    const bool more = select_page<Doc>(state.documents.documents(collection),
                                       request->has_page() ? &request->page() : nullptr,
                                       [&](const Doc& document) { return matches(*request, document); },
                                       selected, next_page);
    Response response;
    for (auto& document : selected) add(response, std::move(document));
    // Only responses with a next_request field carry a continuation. For the others the more flag
    // is dropped, and the client sees a single page.
    if constexpr (requires { response.mutable_next_request(); }) {
      // The next request is the same request with only its page replaced, so its filter carries
      // over.
      if (more) {
        *response.mutable_next_request() = *request;
        *response.mutable_next_request()->mutable_page() = next_page;
      }
    }
    return protos::encode(response);
  };
}

bool matches_account_metadata(const sdk::ListAccountMetadataRequest& request,
                              const sdk::model::AccountMetadata& document) {
  // A request with no filter set falls to default and matches every document.
  switch (request.filter_case()) {
    case sdk::ListAccountMetadataRequest::kOwner:
      return document.owner() == request.owner();
    case sdk::ListAccountMetadataRequest::kName:
      return document.name() == request.name();
    case sdk::ListAccountMetadataRequest::kPublicName:
      return document.public_name() == request.public_name();
    case sdk::ListAccountMetadataRequest::kIsin:
      return document.isin() == request.isin();
    case sdk::ListAccountMetadataRequest::kDti:
      return document.dti() == request.dti();
    case sdk::ListAccountMetadataRequest::kIssuerBankId:
      return document.issuer_bank_id() == request.issuer_bank_id();
    default:
      return true;
  }
}

bool matches_account_set(const sdk::ListAccountSetsRequest& request, const sdk::model::AccountSet& document) {
  switch (request.filter_case()) {
    case sdk::ListAccountSetsRequest::kOwner:
      return document.owner() == request.owner();
    case sdk::ListAccountSetsRequest::kName:
      return false;  // an account set has no name to match
    default:
      return true;
  }
}

bool matches_role_binding(const sdk::ListRoleBindingsRequest& request, const sdk::RoleBinding& document) {
  switch (request.filter_case()) {
    case sdk::ListRoleBindingsRequest::kName:
      return document.name() == request.name();
    case sdk::ListRoleBindingsRequest::kSubject:
      // Matches when the subject appears anywhere among the binding's subjects.
      return std::find(document.subjects().begin(), document.subjects().end(), request.subject()) !=
             document.subjects().end();
    case sdk::ListRoleBindingsRequest::kDescription:
      return document.description() == request.description();
    case sdk::ListRoleBindingsRequest::kLabels:
      return has_labels(document.labels(), request.labels());
    default:
      return true;
  }
}

bool matches_role(const sdk::ListRolesRequest& request, const sdk::Role& document) {
  switch (request.filter_case()) {
    case sdk::ListRolesRequest::kName:
      return document.name() == request.name();
    case sdk::ListRolesRequest::kInstanceId:
      // Matches when any instance key of any rule is a bytes value equal to the id; keys of other
      // kinds never match.
      return std::any_of(document.rules().begin(), document.rules().end(), [&](const sdk::Rule& rule) {
        return std::any_of(rule.instance_keys().begin(), rule.instance_keys().end(), [&](const sdk::Value& key) {
          return key.has_bytes_value() && key.bytes_value() == request.instance_id();
        });
      });
    case sdk::ListRolesRequest::kDescription:
      return document.description() == request.description();
    case sdk::ListRolesRequest::kLabels:
      return has_labels(document.labels(), request.labels());
    default:
      return true;
  }
}

}  // namespace

// Each assignment replaces any route already stored under that path.
void add_document_queries(Routes& routes) {
  using namespace sdk;
  // Account metadata is keyed by account id, so its get uses the account request's id.
  routes.unary[protos::k_query_get_account_metadata.path] =
      get_route<transaction::GetAccountRequest>("account-metadata", "account metadata");
  routes.unary[protos::k_query_list_account_metadata.path] =
      list_route<ListAccountMetadataRequest, ListAccountMetadataResponse, model::AccountMetadata>(
          "account-metadata", matches_account_metadata,
          [](auto& response, auto document) { *response.add_accounts() = std::move(document); });
  routes.unary[protos::k_query_get_account_set.path] =
      get_route<GetAccountSetRequest>("account-sets", "account set");
  routes.unary[protos::k_query_list_account_sets.path] =
      list_route<ListAccountSetsRequest, ListAccountSetsResponse, model::AccountSet>(
          "account-sets", matches_account_set,
          [](auto& response, auto document) { *response.add_account_sets() = std::move(document); });
  routes.unary[protos::k_query_get_role_binding.path] =
      get_route<GetRoleBindingRequest>("role-bindings", "role binding");
  routes.unary[protos::k_query_list_role_bindings.path] =
      list_route<ListRoleBindingsRequest, ListRoleBindingsResponse, RoleBinding>(
          "role-bindings", matches_role_binding,
          [](auto& response, auto document) { *response.add_role_bindings() = std::move(document); });
  routes.unary[protos::k_query_get_role.path] = get_route<GetRoleRequest>("roles", "role");
  routes.unary[protos::k_query_list_roles.path] = list_route<ListRolesRequest, ListRolesResponse, Role>(
      "roles", matches_role, [](auto& response, auto document) { *response.add_roles() = std::move(document); });
  routes.unary[protos::k_query_get_bank.path] = get_route<GetBankRequest>("banks", "bank");
  // Banks have no filter: every stored bank is listed, a page at a time.
  routes.unary[protos::k_query_list_banks.path] = list_route<ListBanksRequest, ListBanksResponse, model::Bank>(
      "banks", [](const ListBanksRequest&, const model::Bank&) { return true; },
      [](auto& response, auto document) { *response.add_banks() = std::move(document); });
}

}  // namespace qel::test_support::ledger
