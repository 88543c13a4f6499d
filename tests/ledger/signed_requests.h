#pragma once

// Opening what clients send: envelopes are decoded strictly and their signatures verified
// over exactly the payload bytes before anything in them is believed.

#include <string>
#include <string_view>

#include <grpcpp/support/status.h>

#include "protos/src/codec.h"
#include "protos/src/result.h"
#include "sdk/api.pb.h"
#include "tests/ledger/refusal.h"

namespace qel::test_support::ledger {

template <class T>
using Answer = protos::Result<T, grpc::Status>;

// The record in `bytes`, or INVALID_ARGUMENT naming what did not decode.
template <class M>
Answer<M> decode_request(std::string_view bytes) {
  auto record = protos::decode<M>(bytes);
  if (!record) return tl::unexpected(grpc::Status(grpc::StatusCode::INVALID_ARGUMENT, record.error().to_string()));
  return std::move(*record);
}

// The signature check of an envelope, as the ledger refuses transactions.
Outcome check_signature(const sdk::RequestEnvelope& envelope);

// The refusal of a query whose signature does not verify: UNAUTHENTICATED with the text of
// the signature check.
grpc::Status refused_signature(const TransactionError& error);

// The payload of a signed query, as record M: the envelope decoded, its signature verified and
// its payload decoded.
template <class M>
Answer<M> open_signed_request(std::string_view bytes) {
  auto envelope = decode_request<sdk::RequestEnvelope>(bytes);
  if (!envelope) return tl::unexpected(std::move(envelope.error()));
  if (auto checked = check_signature(*envelope); !checked) {
    return tl::unexpected(refused_signature(checked.error()));
  }
  return decode_request<M>(envelope->payload());
}

}  // namespace qel::test_support::ledger
