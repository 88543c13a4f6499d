#pragma once

#include <string>
#include <string_view>

namespace qel::cli {

// `bytes` as UTF-8 text: every invalid sequence becomes U+FFFD.
std::string to_lossy_utf8(std::string_view bytes);

}  // namespace qel::cli
