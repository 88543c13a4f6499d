#pragma once

// A scratch directory for one test, header-only so that every library's tests can use it
// without linking the test-support library.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "tests/support/other_users.h"

namespace qel::test_support {

// A fresh directory of the test's own below reachable_temp_directory() (the system's temp
// directory, unless other users could not be let in there), removed with its contents at the
// end of the scope.
class ScratchDir {
 public:
  // Makes the directory, "qel_test_" and a unique suffix, private; a failure fails the test.
  ScratchDir() {
    std::string pattern = (reachable_temp_directory() / "qel_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch directory";
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;  // a destructor must not throw; a leftover is harmless
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes `text` to `name` in the directory; its path.
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
    return path_ / name;
  }
  // The directory.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace qel::test_support
