/*
 * Serves the directory rpcs from the directory part of the ledger state. Each handler decodes its
 * plain request and refuses an undecodable one with the decoder's error. It then answers from, or
 * records into, the in-memory ledgers, aliases and object set. Object ids come from a counter and
 * are kept in a set, so get_object_url answers only for ids handed out here. add_directory binds
 * each handler to its method path.
 */
#include "tests/ledger/directory.h"

#include <charconv>

#include <google/protobuf/empty.pb.h>

#include "protos/src/service_methods.h"
#include "tests/ledger/account_ids.h"
#include "tests/support/hex_bytes.h"

namespace qel::test_support::ledger {
namespace {

using google::protobuf::Empty;

// Shared by the handlers that succeed with nothing to return.
const std::string k_empty_answer;  // google.protobuf.Empty encodes to no bytes

Answer<std::string> create_ledger(LedgerState& state, std::string_view bytes) {
  auto ledger = decode_request<directory::Ledger>(bytes);
  if (!ledger) return tl::unexpected(ledger.error());
  // Appended without a duplicate check, and list_ledgers answers in this order.
  state.directory.ledgers.push_back(std::move(*ledger));
  return k_empty_answer;
}

Answer<std::string> list_ledgers(LedgerState& state, std::string_view bytes) {
  if (auto empty = decode_request<Empty>(bytes); !empty) return tl::unexpected(empty.error());
  directory::ListLedgersResponse answer;
  for (const auto& ledger : state.directory.ledgers) *answer.add_ledgers() = ledger;
  return protos::encode(answer);
}

Answer<std::string> check_alias(LedgerState& state, std::string_view bytes) {
  auto request = decode_request<directory::CheckAliasRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  // The presence of the handle is the whole answer: NOT_FOUND when it is free, an empty answer
  // when it is taken.
  if (state.directory.aliases.count(request->handle()) == 0) return tl::unexpected(not_found("alias"));
  return k_empty_answer;
}

Answer<std::string> create_alias(LedgerState& state, std::string_view bytes) {
  auto alias = decode_request<directory::Alias>(bytes);
  if (!alias) return tl::unexpected(alias.error());
  // On a duplicate handle, emplace keeps the first alias and the request fails with
  // ALREADY_EXISTS.
  if (!state.directory.aliases.emplace(alias->handle(), *alias).second) {
    return tl::unexpected(grpc::Status(grpc::StatusCode::ALREADY_EXISTS, "alias already exists"));
  }
  return k_empty_answer;
}

Answer<std::string> search_aliases(LedgerState& state, std::string_view bytes) {
  auto request = decode_request<directory::SearchAliasesRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  // A page token is the number of matching aliases already handed out.
  std::size_t skip = 0;
  const std::string& token = request->page_token();
  if (!token.empty()) {
    // from_chars accepts only decimal digits and fails on overflow, and the end check rejects
    // trailing text such as 20x.
    auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), skip);
    if (error != std::errc() || end != token.data() + token.size()) {
      return tl::unexpected(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, "invalid page token"));
    }
  }
  // A page size of zero or below falls back to the default of 20.
  const auto page_size = static_cast<std::size_t>(
      request->page_size() > 0 ? request->page_size() : k_default_alias_page_size);
  directory::SearchAliasesResponse answer;
  std::size_t matched = 0;
  for (const auto& [handle, alias] : state.directory.aliases) {
    if (!handle.starts_with(request->handle_prefix())) continue;
    if (matched++ < skip) continue;
    // Matches below the token's count are passed over, and a token is set only when one more match
    // exists past a full page. Example with 45 matches and size 20: token 20 yields matches 21 to
    // 40 and token 40, and token 40 yields the last 5 with no token.
    if (static_cast<std::size_t>(answer.aliases_size()) == page_size) {
      answer.set_next_page_token(std::to_string(skip + page_size));
      break;
    }
    *answer.add_aliases() = alias;
  }
  return protos::encode(answer);
}

directory::ObjectUrlResponse object_urls(const LedgerState& state, const std::string& object_id) {
  directory::ObjectUrlResponse answer;
  // Both addresses are the base address followed by the object id; the presigned one adds a fixed
  // signature query.
  answer.set_presigned_url(state.directory.object_base_url + object_id + "?signature=test");
  answer.set_object_id(object_id);
  answer.set_url(state.directory.object_base_url + object_id);
  return answer;
}

std::string new_object(LedgerState& state) {
  std::string id(16, '\0');
  std::uint64_t number = state.directory.next_object++;
  // The counter fills bytes 8 to 15 big-endian and bytes 0 to 7 stay zero, so counter 1 ends in
  // byte 15 = 1.
  for (int i = 15; i >= 8; --i, number >>= 8) id[i] = static_cast<char>(number & 0xFF);
  std::string object_id = to_hex(id);
  // Recording the id here is what lets get_object_url find it later.
  state.directory.objects.insert(object_id);
  return object_id;
}

Answer<std::string> create_object_url(LedgerState& state, std::string_view bytes) {
  if (auto empty = decode_request<Empty>(bytes); !empty) return tl::unexpected(empty.error());
  return protos::encode(object_urls(state, new_object(state)));
}

Answer<std::string> create_image_url(LedgerState& state, std::string_view bytes) {
  // The request is decoded only to refuse malformed bytes; its fields do not shape the answer.
  if (auto request = decode_request<directory::CreateImageUrlRequest>(bytes); !request) {
    return tl::unexpected(request.error());
  }
  return protos::encode(object_urls(state, new_object(state)));
}

Answer<std::string> get_object_url(LedgerState& state, std::string_view bytes) {
  auto request = decode_request<directory::GetObjectUrlRequest>(bytes);
  if (!request) return tl::unexpected(request.error());
  if (state.directory.objects.count(request->object_id()) == 0) return tl::unexpected(not_found("object"));
  return protos::encode(object_urls(state, request->object_id()));
}

}  // namespace

void add_directory(Routes& routes) {
  routes.unary[protos::k_directory_create_ledger.path] = create_ledger;
  routes.unary[protos::k_directory_list_ledgers.path] = list_ledgers;
  routes.unary[protos::k_directory_check_alias.path] = check_alias;
  routes.unary[protos::k_directory_create_alias.path] = create_alias;
  routes.unary[protos::k_directory_search_aliases.path] = search_aliases;
  routes.unary[protos::k_directory_create_object_url.path] = create_object_url;
  routes.unary[protos::k_directory_get_object_url.path] = get_object_url;
  routes.unary[protos::k_directory_create_image_url.path] = create_image_url;
}

}  // namespace qel::test_support::ledger
