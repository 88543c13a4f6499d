#pragma once

// Reading the JSON answers of identity servers.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"

namespace qel::cli {

// Reads the whole body as one JSON value into `value`, or fails with the reader's message and
// its place: "trailing characters at line 1 column 4". (An out parameter: a JSON value converts
// to anything, which a result type holding one cannot tell apart from its error.)
CliResult<void> parse_json_reply(std::string_view body, nlohmann::json& value);

// The member `name` of an object when it is a text.
std::optional<std::string> text_member(const nlohmann::json& reply, std::string_view name);

// The member `name` of an object when it is a number written as a non-negative integer (no
// fraction, no exponent).
std::optional<std::uint64_t> whole_number_member(const nlohmann::json& reply,
                                                 std::string_view name);

// A value as compact JSON, object members in ascending order of their names.
std::string to_compact_json(const nlohmann::json& value);

// A value as JSON indented by two spaces, object members in ascending order of their names, for a
// terminal: control characters inside its texts are escaped as error lines escape them.
std::string to_pretty_json(const nlohmann::json& value);

}  // namespace qel::cli
