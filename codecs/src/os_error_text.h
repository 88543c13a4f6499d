#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace qel {

// How the operating system words an error: "No such file or directory (os error 2)"; an error
// of another category in its own words.
std::string os_error_text(std::error_code error);

// The system's error `code`, and the one that the last failed call left in errno.
inline std::error_code system_error_of(int code) { return {code, std::system_category()}; }
inline std::error_code last_system_error() { return system_error_of(errno); }

}  // namespace qel
