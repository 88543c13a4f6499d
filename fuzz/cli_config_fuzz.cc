// The configuration file, cli_config.toml: any bytes give either a configuration whose every
// profile can be found by its name, or one error message.

#include "fuzz/fuzz_check.h"
#include "qel_cli/src/context/config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qel::fuzz::check;
  auto config = qel::cli::Config::from_bytes(qel::fuzz::as_text(data, size));
  if (!config) {
    check(!config.error().to_string().empty(), "a refusal says why");
    return 0;
  }
  for (const auto& [name, profile] : config->profile) {
    check(config->find_profile(name) == &profile, "each profile is found by its name");
  }
  return 0;
}
