#pragma once

// CSV input handed over in pieces of at most `step` bytes, so that records cross the reader's
// block borders (header-only, at the sdk level).

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "sdk/src/text/csv_reader.h"

namespace qel::test_support {

class PiecewiseCsvInput final : public CsvInput {
 public:
  PiecewiseCsvInput(std::string text, std::size_t step) : text_(std::move(text)), step_(step) {}
  TextResult<std::size_t> read(char* buffer, std::size_t capacity) override {
    const std::size_t n = std::min({capacity, step_, text_.size() - at_});
    text_.copy(buffer, n, at_);
    at_ += n;
    return n;
  }

 private:
  std::string text_;
  std::size_t step_;
  std::size_t at_ = 0;
};

}  // namespace qel::test_support
