#pragma once

// Reading option records as batch files hold them, for tables of YAML texts and the error each
// must give.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"
#include "sdk/src/format/read_value.h"
#include "sdk/src/text/yaml_node.h"

namespace qel::cli {

template <class T>
TextResult<T> read_yaml(std::string_view yaml) {
  auto node = parse_yaml(yaml);
  if (!node) return tl::unexpected(node.error());
  return read_value<T>(*node, batch_file_rules());
}

// The reading error's message, or "ok".
template <class T>
std::string read_error(std::string_view yaml) {
  auto value = read_yaml<T>(yaml);
  return value ? std::string("ok") : value.error().message;
}

struct RefusalCase {
  std::string yaml;
  std::string error;  // "ok" for a text that reads
};

template <class T, std::size_t N>
void expect_read_errors(const RefusalCase (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(read_error<T>(c.yaml), c.error);
  }
}

}  // namespace qel::cli
