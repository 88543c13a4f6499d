/*
 * Implements the shared document helpers. The clock is read once by time_since_epoch, and the
 * caller converts that one reading with micros_of, so the creation and update times can come from
 * the same instant.
 */
#include "qel_cli/src/commands/create/document_values.h"

#include "qel_cli/src/collections/rule_validation.h"

namespace qel::cli {

// The limit counts bytes of UTF-8, whatever the message says.
constexpr std::size_t k_max_description_bytes = 100;

std::map<std::string, std::string> labels_map(LabelPairs labels) {
  std::map<std::string, std::string> out;
  if (!labels) return out;
  for (auto& [key, value] : *labels) out.insert_or_assign(std::move(key), std::move(value));
  return out;
}

CliResult<void> check_document_texts(const std::string& description,
                                     const std::map<std::string, std::string>& labels) {
  // For example, 60 characters of two bytes each make 120 bytes and fail here.
  if (description.size() > k_max_description_bytes) {
    return cli_fail("Description must be 100 characters or less");
  }
  if (auto checked = collections::validate_labels(labels); !checked) {
    return tl::unexpected(CliError(std::move(checked.error())));
  }
  return {};
}

CliResult<std::chrono::nanoseconds> time_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return cli_fail("Time went backwards");
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since);
}

std::uint64_t micros_of(std::chrono::nanoseconds since_epoch) {
  // Division truncates, so 1,999 ns gives 1 µs. Readings from time_since_epoch are never negative,
  // so the cast keeps the value.
  return static_cast<std::uint64_t>(since_epoch.count() / 1000);
}

}  // namespace qel::cli
