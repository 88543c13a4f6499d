#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace qel {

// The access token of a token endpoint's reply: one JSON object whose member `access_token`, a
// string, appears exactly once; other members are ignored and only white space may follow.
// The error says what was wrong without quoting the body (it may hold secrets).
tl::expected<std::string, std::string> read_token_response(std::string_view body);

}  // namespace qel
