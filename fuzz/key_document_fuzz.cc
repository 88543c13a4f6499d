// Key documents as they come from key files, the environment and the configuration: the DER of
// PKCS#8 documents (Ed25519 and P-256), their base64 text, and the encoded P-256 points that
// Vault hands out. A document that reads must write back to one that reads as the same key.

#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/null_log.h"
#include "signing/src/ecdsa_p256.h"
#include "signing/src/ed25519.h"
#include "signing/src/ed25519_document.h"
#include "signing/src/key_pair.h"
#include "signing/src/p256.h"
#include "signing/src/p256_document.h"

namespace {

using qel::fuzz::check;
namespace signing = qel::signing;

void check_ed25519(std::string_view der) {
  auto document = signing::parse_ed25519_pkcs8(der);
  auto key = signing::Ed25519::from_pkcs8(der);
  if (!document) {
    check(!key.has_value(), "a key needs a document");
    return;
  }
  if (!key) return;  // a stated public key that does not belong to the secret
  auto again = signing::Ed25519::from_pkcs8(key->to_pkcs8_der());
  check(again.has_value(), "a written Ed25519 document reads");
  check(again->public_key() == key->public_key(), "the same Ed25519 key reads back");
  check(signing::parse_ed25519_pkcs8(key->to_pkcs8_der())->secret == document->secret,
        "the same Ed25519 secret reads back");
}

void check_p256(std::string_view der) {
  auto document = signing::parse_p256_pkcs8(der);
  if (!document) return;
  auto written = signing::encode_p256_pkcs8(document->secret, document->public_key);
  check(written.has_value(), "a read P-256 document writes");
  auto again = signing::parse_p256_pkcs8(*written);
  check(again.has_value(), "a written P-256 document reads");
  check(again->secret == document->secret && again->public_key == document->public_key,
        "the same P-256 key reads back");
  (void)signing::P256::from_pkcs8(der);
}

void check_point(std::string_view encoded) {
  auto point = signing::ecdsa_p256::uncompressed_point(encoded);
  if (!point) return;
  const std::string_view uncompressed(reinterpret_cast<const char*>(point->data()), point->size());
  check(signing::ecdsa_p256::uncompressed_point(uncompressed) == *point,
        "an uncompressed point stays as it is");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qel::fuzz::log_to_nowhere();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = qel::fuzz::as_text(data, size);
  check_ed25519(input);
  check_p256(input);
  check_point(input);
  if (auto key = signing::KeyPair::from_str(input)) check(!key->public_key().empty(), "a key");
  return 0;
}
