#pragma once

// Running several blocking ledger calls at once. Every task gets a thread of its own, so a task
// may itself wait on a nested join without ever waiting for a free worker.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/src/error/qel_error.h"

namespace qel {

// Runs every task at once and waits for all of them; the values come back in task order.
template <class T>
std::vector<T> join_all(std::vector<std::function<T()>> tasks);

// Runs every task at once until all have succeeded or one has failed: the values in task order,
// or the failure that arrived first. With `keep_alive`, tasks still running at a failure are
// abandoned: they finish on their own threads holding a share of `keep_alive`, and their results
// are dropped; the tasks must then own everything they touch except what `keep_alive` keeps
// (usually the client). Without it, the call waits for them before returning the failure.
template <class T>
Result<std::vector<T>> try_join_all(std::vector<std::function<Result<T>()>> tasks,
                                    std::shared_ptr<const void> keep_alive = nullptr);

namespace join_detail {

// Starts `work` on a new thread added to `threads`; runs it on the calling thread instead when
// the system cannot start one.
void start(std::function<void()> work, std::vector<std::thread>& threads);
// Joins every thread that is still joinable.
void join(std::vector<std::thread>& threads);
// Lets every thread finish on its own.
void detach(std::vector<std::thread>& threads);

template <class T>
struct TryJoinState {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<T>> values;
  std::optional<QelError> failure;
  std::size_t finished = 0;
};

}  // namespace join_detail

template <class T>
std::vector<T> join_all(std::vector<std::function<T()>> tasks) {
  std::vector<std::optional<T>> slots(tasks.size());
  std::vector<std::thread> threads;
  threads.reserve(tasks.size());
  // Each task writes only its own slot, and the joins below order those writes before the reads.
  for (std::size_t i = 1; i < tasks.size(); ++i) {
    join_detail::start([&slots, &tasks, i] { slots[i].emplace(tasks[i]()); }, threads);
  }
  if (!tasks.empty()) slots[0].emplace(tasks[0]());
  join_detail::join(threads);
  std::vector<T> values;
  values.reserve(slots.size());
  for (auto& slot : slots) values.push_back(std::move(*slot));
  return values;
}

template <class T>
Result<std::vector<T>> try_join_all(std::vector<std::function<Result<T>()>> tasks,
                                    std::shared_ptr<const void> keep_alive) {
  const std::size_t count = tasks.size();
  auto state = std::make_shared<join_detail::TryJoinState<T>>();
  state->values.resize(count);
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    join_detail::start(
        [state, i, task = std::move(tasks[i]), keep_alive]() mutable {
          Result<T> result = task();
          // What the task captured goes before the state says it is done.
          task = nullptr;
          std::lock_guard lock(state->mutex);
          if (result) {
            state->values[i].emplace(std::move(*result));
          } else if (!state->failure) {
            state->failure.emplace(std::move(result.error()));
          }
          ++state->finished;
          state->changed.notify_all();
        },
        threads);
  }
  std::unique_lock lock(state->mutex);
  state->changed.wait(lock, [&] {
    return state->finished == count || (state->failure && keep_alive != nullptr);
  });
  if (state->failure) {
    QelError failure = *state->failure;
    lock.unlock();
    if (keep_alive) {
      join_detail::detach(threads);
    } else {
      join_detail::join(threads);
    }
    return fail(std::move(failure));
  }
  lock.unlock();
  join_detail::join(threads);
  std::vector<T> values;
  values.reserve(count);
  for (auto& slot : state->values) values.push_back(std::move(*slot));
  return values;
}

}  // namespace qel
