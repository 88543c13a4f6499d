#pragma once

// The current directory changed for one scope, header-only like the scratch directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

namespace qel::test_support {

// Makes `path` the process's current directory for the scope, then returns to the old one.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& path) : old_(std::filesystem::current_path()) {
    std::error_code error;
    std::filesystem::current_path(path, error);
    if (error) ADD_FAILURE() << "cannot enter " << path << ": " << error.message();
  }
  ~ScopedCwd() {
    std::error_code ignored;  // a destructor must not throw
    std::filesystem::current_path(old_, ignored);
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace qel::test_support
