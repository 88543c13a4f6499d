#pragma once

#include <string_view>

namespace qel::cli {

// Ends the process at once with `status` after flushing standard output. Nothing else runs:
// no static destructors, and background work (a token request still waiting for its answer)
// ends with the process instead of being waited for.
[[noreturn]] void end_process(int status);

// Writes "error: {message}" and a line end to standard error in one write, then ends the
// process with status 1.
[[noreturn]] void end_with_error(std::string_view message);

}  // namespace qel::cli
