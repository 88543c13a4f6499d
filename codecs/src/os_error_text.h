#pragma once

#include <string>
#include <system_error>

namespace qel {

// How the operating system words an error: "No such file or directory (os error 2)"; an error
// of another category in its own words.
std::string os_error_text(std::error_code error);

}  // namespace qel
