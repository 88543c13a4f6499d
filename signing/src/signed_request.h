#pragma once

#include <string>

#include "sdk/api.pb.h"
#include "signing/src/algorithm.h"

namespace qel::signing {

// A request with its encoded bytes and the signature over exactly those bytes.
template <class T>
struct SignedRequest {
  T request;
  std::string payload;
  Signature signature;
};

// The envelope that carries a signed request: the signed bytes themselves, never a
// re-encoding of the request, and the signature. The request value is released.
template <class T>
sdk::RequestEnvelope to_request_envelope(SignedRequest<T>&& signed_request) {
  sdk::RequestEnvelope envelope;
  envelope.set_payload(std::move(signed_request.payload));
  *envelope.mutable_signature() = std::move(signed_request.signature);
  return envelope;
}

}  // namespace qel::signing
