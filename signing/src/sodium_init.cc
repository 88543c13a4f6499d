#include "signing/src/sodium_init.h"

#include <sodium.h>

namespace qel::signing {

void init_sodium() {
  // sodium_init only fails when no random source exists; the key generators then fail loudly
  // inside libsodium instead of producing weak keys.
  static const int k_initialised = sodium_init();
  (void)k_initialised;
}

}  // namespace qel::signing
