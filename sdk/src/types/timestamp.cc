/*
 * Converts microsecond ledger timestamps to TimePoint with a range check, and copies byte strings
 * into byte vectors.
 */
#include "sdk/src/types/timestamp.h"

#include <chrono>
#include <limits>

namespace qel {

Result<TimePoint> time_from_micros(std::uint64_t micros) {
  using Micros = std::chrono::microseconds;
  const auto limit = std::chrono::duration_cast<Micros>(TimePoint::duration::max()).count();
  // The limit is TimePoint's largest duration in microseconds, so neither the signed cast nor the
  // conversion below can overflow.
  if (micros > static_cast<std::uint64_t>(limit)) return fail(QelError::invalid_transaction());
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
      Micros(static_cast<Micros::rep>(micros))));
}

std::vector<std::uint8_t> byte_list(std::string_view bytes) {
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace qel
