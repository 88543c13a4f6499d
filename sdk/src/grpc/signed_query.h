#pragma once

// The signed query call shared by the gRPC client's reads (included by its sources only).

#include <utility>

#include "sdk/src/grpc/grpc_client.h"
#include "sdk/src/grpc/status_error.h"

namespace qel {

template <class Request>
Result<sdk::RequestEnvelope> GrpcClient::sign_envelope(Request request) const {
  std::optional<signing::DynSignerWrapper> signer = signer_;
  if (!signer) return fail(QelError::no_signer());
  auto signed_request = signer->sign_request(std::move(request));
  if (!signed_request) return fail(std::move(signed_request.error()));
  return signing::to_request_envelope(std::move(*signed_request));
}

template <class Answer, class Request>
Result<Answer> GrpcClient::signed_query(
    Request request,
    protos::CallResult<Answer> (protos::QelQueryServiceClient::*method)(const sdk::RequestEnvelope&))
    const {
  auto envelope = sign_envelope(std::move(request));
  if (!envelope) return fail(std::move(envelope.error()));
  protos::QelQueryServiceClient client = query_client_;
  auto answer = (client.*method)(*envelope);
  if (!answer) return fail(to_status_error(answer.error()));
  return std::move(*answer);
}

}  // namespace qel
