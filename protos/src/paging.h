#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "sdk/api.pb.h"

namespace qel::protos {

// The page limit sent when the caller gives a last id but no limit.
inline constexpr std::uint32_t k_default_page_limit = 20;

// Where the client's transaction filters start: every id, twenty results.
inline constexpr std::uint64_t k_default_min_tx_id = 0;
inline constexpr std::uint64_t k_default_max_tx_id = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t k_default_tx_limit = 20;

// The page of a document list request: none when the caller gave neither a limit nor a last id;
// otherwise the given limit (or k_default_page_limit) and the given last id (or an empty one).
std::optional<sdk::Page> make_page(std::optional<std::uint32_t> limit,
                                   std::optional<std::string> last_id);

}  // namespace qel::protos
