#include "sdk/src/qel_core_client/nonce.h"

#include <chrono>
#include <functional>
#include <random>
#include <thread>

namespace qel {
namespace {

std::uint64_t random_seed() {
  try {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
  } catch (...) {
    // No entropy source: the clock and the thread still make threads and runs differ.
    auto now = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return now ^ (std::hash<std::thread::id>{}(std::this_thread::get_id()) << 1);
  }
}

}  // namespace

std::uint64_t next_nonce() {
  thread_local std::uint64_t state = random_seed();
  state += 0xa0761d6478bd642fULL;
  unsigned __int128 product =
      static_cast<unsigned __int128>(state) * (state ^ 0xe7037ed1a0b428dbULL);
  return static_cast<std::uint64_t>(product >> 64) ^ static_cast<std::uint64_t>(product);
}

}  // namespace qel
