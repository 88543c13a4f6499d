#pragma once

// The first step of every signed read, the same for every transport: the held signer signs the
// request record, and the result is wrapped into the envelope that goes on the wire.

#include <optional>
#include <utility>

#include "sdk/api.pb.h"
#include "sdk/src/error/qel_error.h"
#include "signing/src/dyn_signer.h"
#include "signing/src/signed_request.h"

namespace qel {

// The envelope of `request` signed by `held`; NoSigner (nothing signed) when there is none.
// The signing runs on a share of its own, released before the caller sends anything.
template <class Request>
Result<sdk::RequestEnvelope> sign_envelope(const std::optional<signing::DynSignerWrapper>& held,
                                           Request request) {
  std::optional<signing::DynSignerWrapper> signer = held;
  if (!signer) return fail(QelError::no_signer());
  auto signed_request = signer->sign_request(std::move(request));
  if (!signed_request) return fail(std::move(signed_request.error()));
  return signing::to_request_envelope(std::move(*signed_request));
}

}  // namespace qel
