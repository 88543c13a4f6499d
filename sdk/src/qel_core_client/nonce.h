#pragma once

#include <cstdint>

namespace qel {

// The next transaction nonce: a uniformly distributed 64-bit number from the calling thread's
// own wyrand generator, seeded once per thread from the platform's source of randomness. Not
// cryptographic; it only has to make replays of one payload differ. Takes no lock.
std::uint64_t next_nonce();

}  // namespace qel
