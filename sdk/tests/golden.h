#pragma once

#include <string>
#include <string_view>

#include "sdk/src/format/format.h"
#include "sdk/src/format/output_sink.h"
#include "sdk/src/format/pretty_print.h"

namespace qel::test_support {

// Collects printed bytes in memory.
class StringTarget final : public ByteTarget {
 public:
  Status write_all(std::string_view bytes) override {
    text.append(bytes);
    return {};
  }
  std::string text;
};

// The four print formats and the extensions of their golden files.
struct GoldenFormat {
  Format format;
  std::string_view extension;
};
inline constexpr GoldenFormat k_golden_formats[] = {
    {Format::Json, "json"}, {Format::Yaml, "yaml"}, {Format::Raw, "ron"}, {Format::Csv, "csv"}};

// A golden file's content for one print: what it wrote, then a line naming its failure if any.
std::string printed_golden(const std::string& written, const PrintResult& result);

// Whether QEL_ACCEPT=1 asks to rewrite golden files instead of comparing.
bool accepting_golden();

// The golden file's content, or an empty optional-like marker "<missing golden file ...>".
std::string read_golden(std::string_view name);

// Rewrites the golden file.
void write_golden(std::string_view name, std::string_view content);

}  // namespace qel::test_support

// Compares `actual` with golden file `name`; with QEL_ACCEPT=1 rewrites the file instead.
#define QEL_EXPECT_GOLDEN(name, actual)                                   \
  do {                                                                    \
    if (::qel::test_support::accepting_golden()) {                             \
      ::qel::test_support::write_golden((name), (actual));                     \
    } else {                                                              \
      EXPECT_EQ(::qel::test_support::read_golden(name), (actual)) << (name);   \
    }                                                                     \
  } while (false)

// Ends a golden test as skipped when its files were rewritten, so the rewrite shows in reports.
#define QEL_SKIP_IF_ACCEPTING()                                              \
  do {                                                                       \
    if (::qel::test_support::accepting_golden()) GTEST_SKIP() << "golden files rewritten"; \
  } while (false)
