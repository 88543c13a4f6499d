#pragma once

// An environment variable set for one scope, header-only so that every library's tests can use
// it without linking the test-support library.

#include <stdlib.h>

#include <optional>
#include <string>

namespace qel::test_support {

// Sets `name` to `value` (unsets it when `value` is null) for the scope; afterwards restores the
// old value, or unsets it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace qel::test_support
