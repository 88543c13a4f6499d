#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qel {

// Name and value pairs in the application/x-www-form-urlencoded form of the WHATWG URL
// Standard: ASCII letters, digits and "*-._" stay, a space becomes "+", every other byte is
// percent-encoded in upper-case hex; names join values with "=", pairs join with "&".
std::string to_form_urlencoded(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace qel
