#pragma once

// The signed query call shared by the gRPC client's reads (included by its sources only).

#include <utility>

#include "sdk/src/grpc/grpc_client.h"
#include "sdk/src/grpc/status_error.h"
#include "sdk/src/qel_core_client/signed_envelope.h"

namespace qel {

template <class Answer, class Request>
Result<Answer> GrpcClient::signed_query(
    Request request,
    protos::CallResult<Answer> (protos::QelQueryServiceClient::*method)(const sdk::RequestEnvelope&))
    const {
  auto envelope = sign_envelope(signer_, std::move(request));
  if (!envelope) return fail(std::move(envelope.error()));
  protos::QelQueryServiceClient client = query_client_;
  auto answer = (client.*method)(*envelope);
  if (!answer) return fail(to_status_error(answer.error()));
  return std::move(*answer);
}

}  // namespace qel
