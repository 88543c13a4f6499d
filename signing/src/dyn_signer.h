#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "signing/src/algorithm.h"
#include "signing/src/prepared_transaction.h"
#include "signing/src/signer.h"
#include "signing/src/signing_error.h"

namespace qel::signing {

// The signer chosen at run time (a key pair or a Vault key) behind a pointer. Implementations
// allow concurrent calls from several threads without outside locking.
class DynSigner {
 public:
  virtual ~DynSigner() = default;

  // Signs `payload` with the signer's scheme.
  virtual Result<std::string> sign(std::string_view payload) const = 0;
  // The public key bytes, valid as long as the signer lives.
  virtual std::string_view public_key() const = 0;
  // The signer's scheme.
  virtual Algorithm algorithm() const = 0;
  // Signs the digest of a prepared transaction.
  virtual Result<std::string> sign_prepared_transaction(
      const PreparedTransaction& prepared) const = 0;
};

// The run's shared handle to one signer: copies share the object, which lives until the last
// copy is released (the count is atomic). Implements `Signer` by forwarding.
class DynSignerWrapper : public Signer<DynSignerWrapper> {
 public:
  // Shares `signer`, which must not be null.
  explicit DynSignerWrapper(std::shared_ptr<const DynSigner> signer);

  // Forwards to the shared signer.
  Result<std::string> sign(std::string_view payload) const;
  // Forwards to the shared signer.
  std::string_view public_key() const;
  // Forwards to the shared signer.
  Algorithm algorithm() const;
  // Forwards to the shared signer.
  Result<std::string> sign_prepared_transaction(const PreparedTransaction& prepared) const;

  // The shared signer object.
  const std::shared_ptr<const DynSigner>& signer() const { return signer_; }

 private:
  std::shared_ptr<const DynSigner> signer_;
};

// A handle to a new shared signer made from `signer`.
template <class S>
DynSignerWrapper wrap_signer(S signer) {
  return DynSignerWrapper(std::make_shared<const S>(std::move(signer)));
}

}  // namespace qel::signing
