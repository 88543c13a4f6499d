#pragma once

// Running several blocking ledger calls at once, with at most k_max_in_flight tasks running in
// the whole process. Tasks go to one shared pool of worker threads, started as needed up to that
// bound and kept for the run. A task that joins runs the tasks of its own join in its place
// while it would otherwise wait, so nested joins cannot deadlock, however deep.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "sdk/src/error/qel_error.h"

namespace qel {

// The most tasks running at once, over all joins of the process. Each task makes one ledger
// call at a time, so this is also the most calls the program has in flight on one channel: the
// gRPC channel's memory quota follows from it (sdk/src/grpc/grpc_endpoint.cc).
inline constexpr std::size_t k_max_in_flight = 32;

// Runs every task and waits for all of them; the values come back in task order.
template <class T>
std::vector<T> join_all(std::vector<std::function<T()>> tasks);

// Runs the tasks until all have succeeded or one has failed: the values in task order, or the
// failure that arrived first. Tasks not started at that failure never start. With
// `keep_alive`, tasks still running are abandoned: they finish on their threads holding a share
// of `keep_alive`, and their results are dropped; the tasks must then own everything they touch
// except what `keep_alive` keeps (usually the client). Without it, the call waits for them
// before returning the failure.
template <class T>
Result<std::vector<T>> try_join_all(std::vector<std::function<Result<T>()>> tasks,
                                    std::shared_ptr<const void> keep_alive = nullptr);

namespace join_detail {

// The tasks of one join, claimed one at a time by the pool's workers and by the joining thread.
class Batch {
 public:
  // `run(i)` runs task i; it is called once for each task that starts. It returns false when
  // the join is decided (a failure): the batch is then cancelled.
  Batch(std::size_t count, std::function<bool(std::size_t)> run);

  // The number of tasks.
  std::size_t count() const { return count_; }
  // Claims and runs the next task not yet started; false when none is left (or cancelled).
  bool run_next();
  // Waits until every task has finished, or the batch is cancelled and its started tasks have
  // finished. With `until_cancelled`, a cancellation ends the wait at once.
  void wait(bool until_cancelled);

 private:
  bool is_settled() const;  // mutex_ held

  const std::size_t count_;
  std::function<bool(std::size_t)> run_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t claimed_ = 0;
  std::size_t finished_ = 0;
  bool cancelled_ = false;
};

// Runs `batch`: hands its tasks to the pool's workers (a joining task runs them too), and waits
// as Batch::wait says.
void run_batch(const std::shared_ptr<Batch>& batch, bool until_cancelled);

template <class T>
struct TryJoinState {
  std::mutex mutex;
  std::vector<std::optional<T>> values;
  std::optional<QelError> failure;
};

}  // namespace join_detail

template <class T>
std::vector<T> join_all(std::vector<std::function<T()>> tasks) {
  std::vector<std::optional<T>> slots(tasks.size());
  // Each task writes only its own slot; the batch's lock orders those writes before the reads.
  auto batch = std::make_shared<join_detail::Batch>(
      tasks.size(), [&slots, &tasks](std::size_t i) {
        slots[i].emplace(tasks[i]());
        return true;
      });
  join_detail::run_batch(batch, false);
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
  auto shared_tasks =
      std::make_shared<std::vector<std::function<Result<T>()>>>(std::move(tasks));
  // Abandoned tasks may outlive this call: everything they use is shared, not borrowed.
  auto batch = std::make_shared<join_detail::Batch>(
      count, [state, shared_tasks, keep_alive](std::size_t i) {
        Result<T> result = (*shared_tasks)[i]();
        // What the task captured goes before the join hears of its end.
        (*shared_tasks)[i] = nullptr;
        std::lock_guard lock(state->mutex);
        if (result) {
          state->values[i].emplace(std::move(*result));
          return true;
        }
        if (!state->failure) state->failure.emplace(std::move(result.error()));
        return false;
      });
  join_detail::run_batch(batch, keep_alive != nullptr);
  std::lock_guard lock(state->mutex);
  if (state->failure) return fail(*state->failure);
  std::vector<T> values;
  values.reserve(count);
  for (auto& slot : state->values) values.push_back(std::move(*slot));
  return values;
}

}  // namespace qel
