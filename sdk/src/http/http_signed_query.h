#pragma once

// The signed read shared by the HTTP client's queries (included by its sources only).

#include <utility>

#include "protos/src/codec.h"
#include "sdk/src/http/http_client.h"
#include "sdk/src/qel_core_client/signed_envelope.h"

namespace qel {

template <class Answer, class Request>
Result<Answer> HttpClient::signed_query(Request request, std::string_view resource) const {
  auto envelope = sign_envelope(signer_, std::move(request));
  if (!envelope) return fail(std::move(envelope.error()));
  auto body = get_with_request(*envelope, resource);
  if (!body) return fail(std::move(body.error()));
  // An empty body is the record with every field at its default.
  auto answer = protos::decode<Answer>(*body);
  if (!answer) return fail(std::move(answer.error()));
  return std::move(*answer);
}

}  // namespace qel
