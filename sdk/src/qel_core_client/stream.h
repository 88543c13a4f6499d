#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "sdk/src/error/qel_error.h"

namespace qel {

// What a transport supplies behind a Stream: the next item, blocking until one arrives.
template <class T>
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // The next item (a value, or an error item such as a status or a message that did not
  // convert), or nothing once the stream has ended.
  virtual std::optional<Result<T>> next() = 0;
};

// An owned observation stream. Dropping it stops observing; `next` needs exclusive use, but the
// stream may be moved to another thread. It needs nothing from the client that opened it.
template <class T>
class Stream {
 public:
  explicit Stream(std::unique_ptr<StreamSource<T>> source) : source_(std::move(source)) {}

  // Blocks for the next item; nothing once the ledger has ended the stream.
  std::optional<Result<T>> next() { return source_ ? source_->next() : std::nullopt; }

 private:
  std::unique_ptr<StreamSource<T>> source_;
};

// A stream over a callable that yields std::optional<Result<T>> on each call (it may be
// move-only, such as a lambda owning a gRPC reader).
template <class T, class Next>
Stream<T> make_stream(Next next) {
  struct Source final : StreamSource<T> {
    explicit Source(Next n) : next_(std::move(n)) {}
    std::optional<Result<T>> next() override { return next_(); }
    Next next_;
  };
  return Stream<T>(std::make_unique<Source>(std::move(next)));
}

}  // namespace qel
