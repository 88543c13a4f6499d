#include "sdk/src/qel_core_client/join_all.h"

#include <system_error>

namespace qel::join_detail {

void start(std::function<void()> work, std::vector<std::thread>& threads) {
  try {
    threads.emplace_back(work);
  } catch (const std::system_error&) {
    // Out of threads: the work still gets done, only not alongside the others.
    work();
  }
}

void join(std::vector<std::thread>& threads) {
  for (auto& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

void detach(std::vector<std::thread>& threads) {
  for (auto& thread : threads) {
    if (thread.joinable()) thread.detach();
  }
}

}  // namespace qel::join_detail
