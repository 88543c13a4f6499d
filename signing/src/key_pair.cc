/*
 * Wraps either an Ed25519 or a P-256 key and routes each signing operation to it. A document is
 * tried as Ed25519 first, then as P-256. Only the P-256 failure reaches the caller.
 */
#include "signing/src/key_pair.h"

#include <sodium.h>

#include "codecs/src/base64.h"

namespace qel::signing {
namespace {

// An Ed25519 parse failure is dropped here. Input that fits neither scheme reports the P-256 error
// text.
Result<KeyPair> read_document(std::string_view der) {
  if (auto ed25519 = Ed25519::from_pkcs8(der)) return KeyPair(std::move(*ed25519));
  auto p256 = P256::from_pkcs8(der);
  if (!p256) return tl::unexpected(p256.error());
  return KeyPair(std::move(*p256));
}

}  // namespace

Result<KeyPair> KeyPair::from_str(std::string_view text) {
  // Text that is not base64 is tried as an empty document; only the key errors are reported.
  auto der = decode_base64_padded(text).value_or(std::string());
  auto key = read_document(der);
  // The decoded secret bytes are wiped whether or not parsing succeeded. This is safe because the
  // key has already been copied out of them.
  sodium_memzero(der.data(), der.size());
  return key;
}

// Each forwarder uses std::visit over the variant, so adding a third key type to `key_` needs no
// change here. It only requires that type to offer the same four members.
Result<std::string> KeyPair::sign(std::string_view payload) const {
  return std::visit([&](const auto& key) { return key.sign(payload); }, key_);
}

std::string_view KeyPair::public_key() const {
  return std::visit([](const auto& key) { return key.public_key(); }, key_);
}

Algorithm KeyPair::algorithm() const {
  return std::visit([](const auto& key) { return key.algorithm(); }, key_);
}

Result<std::string> KeyPair::sign_prepared_transaction(const PreparedTransaction& prepared) const {
  return std::visit([&](const auto& key) { return key.sign_prepared_transaction(prepared); },
                    key_);
}

}  // namespace qel::signing
