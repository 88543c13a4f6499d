#pragma once

namespace qel::signing {

// Initialises libsodium once for the process; safe to call from any thread, any number of times.
void init_sodium();

}  // namespace qel::signing
