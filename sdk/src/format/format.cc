#include "sdk/src/format/format.h"

namespace qel {
namespace {

// Lower-cases the letters that can still spell a format name after lower-casing; any other
// character keeps the text from matching, whatever its lower case is. U+212A KELVIN SIGN
// lower-cases to "k", which no name holds, so only ASCII letters matter.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

TextResult<Format> format_from_str(std::string_view text) {
  const std::string lower = lower_ascii(text);
  if (lower == "json") return Format::Json;
  if (lower == "yaml") return Format::Yaml;
  if (lower == "raw") return Format::Raw;
  if (lower == "csv") return Format::Csv;
  return text_error("no match");
}

std::string_view format_display(Format format) {
  switch (format) {
    case Format::Json: return "json";
    case Format::Yaml: return "yaml";
    case Format::Raw: return "raw";
    case Format::Csv: return "csv";
  }
  return "json";
}

std::string_view format_debug(Format format) {
  switch (format) {
    case Format::Json: return "Json";
    case Format::Yaml: return "Yaml";
    case Format::Raw: return "Raw";
    case Format::Csv: return "Csv";
  }
  return "Json";
}

}  // namespace qel
