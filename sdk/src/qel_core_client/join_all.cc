#include "sdk/src/qel_core_client/join_all.h"

#include <algorithm>
#include <deque>
#include <system_error>
#include <thread>

namespace qel::join_detail {
namespace {

// Whether the calling thread is running a task, and so holds one of the places.
thread_local bool t_in_task = false;

// Runs `work` as a task of the calling thread.
template <class Work>
void as_task(Work&& work) {
  const bool outer = t_in_task;
  t_in_task = true;
  work();
  t_in_task = outer;
}

// The process's workers, one per place at most. Workers start as tasks wait for them and then
// stay for the whole run; a joining task runs its own tasks in the place it holds.
class Pool {
 public:
  // Never destroyed: idle workers wait on it until the process ends.
  static Pool& instance() {
    static Pool* pool = new Pool();
    return *pool;
  }

  // Queues `count` turns of `batch` and starts the workers they need; false when there is no
  // worker at all (none could be started).
  bool submit(const std::shared_ptr<Batch>& batch, std::size_t count) {
    std::lock_guard lock(mutex_);
    queue_.push_back({batch, count});
    queued_ += count;
    while (workers_ < k_max_in_flight && idle_ < queued_) {
      try {
        std::thread([this] { work(); }).detach();
      } catch (const std::system_error&) {
        break;  // out of threads: the ones there are (or the joining thread) do the work
      }
      ++workers_;
      ++idle_;
    }
    changed_.notify_all();
    return workers_ > 0;
  }

  // Drops the turns of `batch` still queued: it needs no more.
  void forget(const Batch* batch) {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_, [&](const Turns& turns) {
      if (turns.batch.get() != batch) return false;
      queued_ -= turns.count;
      return true;
    });
  }

 private:
  struct Turns {
    std::shared_ptr<Batch> batch;
    std::size_t count;
  };

  Pool() = default;

  // A worker: takes one turn at a time for as long as the process lives.
  void work() {
    for (;;) {
      std::shared_ptr<Batch> batch;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !queue_.empty(); });
        batch = queue_.front().batch;
        if (--queue_.front().count == 0) queue_.pop_front();
        --queued_;
        --idle_;
      }
      as_task([&] { batch->run_next(); });
      batch.reset();  // the batch may hold the client: let it go before waiting again
      std::lock_guard lock(mutex_);
      ++idle_;
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Turns> queue_;
  std::size_t queued_ = 0;  // turns in queue_
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
};

}  // namespace

Batch::Batch(std::size_t count, std::function<bool(std::size_t)> run)
    : count_(count), run_(std::move(run)) {}

bool Batch::run_next() {
  std::size_t task = 0;
  {
    std::lock_guard lock(mutex_);
    if (cancelled_ || claimed_ == count_) return false;
    task = claimed_++;
  }
  const bool go_on = run_(task);
  {
    std::lock_guard lock(mutex_);
    ++finished_;
    if (!go_on) cancelled_ = true;
  }
  changed_.notify_all();
  return true;
}

bool Batch::is_settled() const {
  return finished_ == claimed_ && (claimed_ == count_ || cancelled_);
}

void Batch::wait(bool until_cancelled) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return is_settled() || (until_cancelled && cancelled_); });
}

void run_batch(const std::shared_ptr<Batch>& batch, bool until_cancelled) {
  if (batch->count() == 0) return;
  Pool& pool = Pool::instance();
  const bool has_workers = pool.submit(batch, batch->count());
  if (t_in_task || !has_workers) {
    // A task that joins holds a place already, which serves its own tasks while it would
    // otherwise wait: so a nested join always makes progress, even with every place taken.
    as_task([&] {
      while (batch->run_next()) {
      }
    });
  }
  // Any other thread only waits, so it can return at a first failure while tasks still run.
  batch->wait(until_cancelled);
  pool.forget(batch.get());
}

}  // namespace qel::join_detail
