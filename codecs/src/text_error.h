#pragma once

#include <cstddef>
#include <string>

#include <tl/expected.hpp>

namespace qel {

// The error of the text layer (codecs, printers, record readers): the user's text and, where
// the input had one, the place of the fault (1-based; 0 when there is none).
struct TextError {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  friend bool operator==(const TextError&, const TextError&) = default;
};

// A value of the text layer or the error that prevented it.
template <class T>
using TextResult = tl::expected<T, TextError>;

// Success or a TextError: the result of every writer step.
using Status = TextResult<void>;

// Makes the failed result of any TextResult from a message.
inline tl::unexpected<TextError> text_error(std::string message) {
  return tl::unexpected(TextError{std::move(message)});
}

}  // namespace qel

// Returns early from the enclosing function when a Status-like result failed.
#define QEL_TRY(expr)                                              \
  do {                                                             \
    if (auto qel_try_result_ = (expr); !qel_try_result_) {         \
      return tl::unexpected(std::move(qel_try_result_.error()));   \
    }                                                              \
  } while (false)
