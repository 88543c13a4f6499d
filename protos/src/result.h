#pragma once

#include <string>

#include <tl/expected.hpp>

namespace qel::protos {

// The error of the schema's hand-written operations: one user-facing text.
struct QelProtoError {
  std::string message;
  friend bool operator==(const QelProtoError&, const QelProtoError&) = default;
};

// A value or the error that prevented it.
template <class T, class E = QelProtoError>
using Result = tl::expected<T, E>;

}  // namespace qel::protos
