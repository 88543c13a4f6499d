/*
 * Gives an error's text: errno values in strerror's wording with their number, other categories in
 * their own message.
 */
#include "codecs/src/os_error_text.h"

#include <cstring>

namespace qel {

std::string os_error_text(std::error_code error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return std::string(std::strerror(error.value())) + " (os error " +
           std::to_string(error.value()) + ")";
  }
  return error.message();
}

}  // namespace qel
