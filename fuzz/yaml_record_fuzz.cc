// Batch-file reading: YAML text through the YAML reader and the record reader, on a record that
// holds every kind of value the readers know (records, lists, options, maps, choices of every
// form, text-typed ids and keys, integers of several widths). What reads must print, and what it
// prints as JSON must read back to the same value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/print_all.h"
#include "sdk/src/format/read_value.h"
#include "sdk/src/text/yaml_node.h"
#include "sdk/src/types/account.h"
#include "sdk/src/types/account_metadata.h"
#include "sdk/src/types/account_set.h"
#include "sdk/src/types/account_update_type.h"
#include "sdk/src/types/bank.h"
#include "sdk/src/types/target.h"

namespace qel::fuzz {
namespace {

struct Sample {
  Bank bank;
  std::vector<Account> accounts;
  std::optional<AccountSet> set;
  AccountMetadata metadata;
  std::vector<AccountUpdateType> updates;
  Target target;
  std::map<std::string, std::uint8_t> counts;
  std::optional<std::vector<std::int32_t>> offsets;
  Format format = Format::Json;
};
constexpr auto describe(Tag<Sample>) {
  return record("Sample", field("bank", &Sample::bank), field("accounts", &Sample::accounts),
                field("set", &Sample::set), defaulted(field("metadata", &Sample::metadata)),
                field("updates", &Sample::updates), field("target", &Sample::target),
                defaulted(field("counts", &Sample::counts)), field("offsets", &Sample::offsets),
                defaulted(field("format", &Sample::format)));
}

// Reads the YAML text as a Sample.
std::optional<Sample> read_sample(std::string_view text) {
  auto node = parse_yaml(text);
  if (!node) return std::nullopt;
  auto sample = read_value<Sample>(*node);
  if (!sample) {
    check(!sample.error().message.empty(), "a refusal says why");
    return std::nullopt;
  }
  return std::move(*sample);
}

}  // namespace
}  // namespace qel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qel::fuzz;
  auto sample = read_sample(as_text(data, size));
  if (!sample) return 0;
  print_all(*sample);
  // JSON output is YAML too, in the batch reader's forms (YAML output writes choices as tags,
  // which batch files do not take).
  auto json = print_text(*sample, qel::Format::Json);
  if (!json) return 0;
  auto again = read_sample(*json);
  check(again.has_value(), "printed JSON reads back");
  check(print_text(*again, qel::Format::Json) == json, "printed JSON reads back unchanged");
  return 0;
}
