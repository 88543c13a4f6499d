// Vault's answers as the Transit signer reads them: the first byte picks the HTTP status, the
// rest is the body. An answer gives an error that prints, or JSON from which the key read takes
// a public key of the stated type and the sign-data answer a signature.

#include <array>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/null_log.h"
#include "signing/src/vault_answer.h"
#include "signing/src/vault_public_key.h"
#include "signing/src/vault_transit.h"

namespace {

using qel::fuzz::check;
namespace signing = qel::signing;

constexpr std::array<long, 8> k_statuses = {200, 204, 299, 400, 403, 404, 500, 503};

void read_key(const nlohmann::json& answer) {
  auto data = signing::read_key_data(answer);
  if (!data) return;
  auto public_key = signing::extract_public_key(*data);
  if (!public_key) return;
  // The signer then checks the key's type, which a readable key always states.
  check((*data)["type"].is_string(), "a key with a public key has a type");
  // An Ed25519 key is taken at whatever length Vault gives; a P-256 point is always whole.
  if ((*data)["type"] == "ecdsa-p256") check(public_key->size() == 65, "a whole P-256 point");
}

void read_signature(const nlohmann::json& answer) {
  auto text = signing::read_signature_text(answer);
  if (!text) return;
  (void)signing::decode_vault_signature(*text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qel::fuzz::log_to_nowhere();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const long status = k_statuses[data[0] % k_statuses.size()];
  auto answer = signing::read_vault_answer(status, qel::fuzz::as_text(data + 1, size - 1));
  if (!answer) {
    check(!answer.error().debug_string().empty(), "an error prints");
    return 0;
  }
  read_key(*answer);
  read_signature(*answer);
  return 0;
}
