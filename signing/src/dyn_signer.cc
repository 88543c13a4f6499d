/*
 * Implements the shared signer handle by forwarding each call to the held signer object. The
 * handle adds no state of its own, so results, errors and threading follow that object.
 */
#include "signing/src/dyn_signer.h"

namespace qel::signing {

DynSignerWrapper::DynSignerWrapper(std::shared_ptr<const DynSigner> signer)
    : signer_(std::move(signer)) {}

Result<std::string> DynSignerWrapper::sign(std::string_view payload) const {
  return signer_->sign(payload);
}

std::string_view DynSignerWrapper::public_key() const { return signer_->public_key(); }

Algorithm DynSignerWrapper::algorithm() const { return signer_->algorithm(); }

Result<std::string> DynSignerWrapper::sign_prepared_transaction(
    const PreparedTransaction& prepared) const {
  return signer_->sign_prepared_transaction(prepared);
}

}  // namespace qel::signing
