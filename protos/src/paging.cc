/*
 * Turns a caller's optional limit and last id into the optional page of a list request.
 */
#include "protos/src/paging.h"

#include <utility>

namespace qel::protos {

std::optional<sdk::Page> make_page(std::optional<std::uint32_t> limit,
                                   std::optional<std::string> last_id) {
  if (!limit && !last_id) return std::nullopt;
  sdk::Page page;
  // A last id given alone still needs a limit: no limit and last id "x" give limit 20 and last id
  // "x".
  page.set_limit(limit.value_or(k_default_page_limit));
  if (last_id) page.set_last_id(std::move(*last_id));
  return page;
}

}  // namespace qel::protos
