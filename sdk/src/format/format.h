#pragma once

#include <string>
#include <string_view>

#include "codecs/src/text_error.h"
#include "sdk/src/format/describe.h"

namespace qel {

// The output format of printed records.
enum class Format { Json, Yaml, Raw, Csv };

// The command-line form: the text in lower case (full Unicode lower-casing) must be exactly
// "json", "yaml", "raw" or "csv"; nothing is trimmed. Anything else fails with "no match".
TextResult<Format> format_from_str(std::string_view text);

// The display text: "json", "yaml", "raw", "csv".
std::string_view format_display(Format format);

// The diagnostic text, the member's name: "Json", "Yaml", "Raw", "Csv".
std::string_view format_debug(Format format);

// In batch files a format is written by its member name, "Json" to "Csv" (case matters).
constexpr auto describe(Tag<Format>) {
  return choice("Format", unit("Json", Format::Json), unit("Yaml", Format::Yaml),
                unit("Raw", Format::Raw), unit("Csv", Format::Csv));
}

}  // namespace qel
