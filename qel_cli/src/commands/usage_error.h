#pragma once

#include <string>
#include <tl/expected.hpp>

namespace qel::cli {

// A command line the grammar refuses: the message, and the usage line of the command it
// concerns. Reported on standard error with status 2.
struct UsageError {
  std::string message;
  std::string usage;
};

template <class T>
using UsageResult = tl::expected<T, UsageError>;

}  // namespace qel::cli
