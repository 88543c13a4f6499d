/*
 * Maps each print format to the writer that failed and renders a failure as that writer's name
 * around the escaped message.
 */
#include "sdk/src/format/print_error.h"

#include "codecs/src/debug_escape.h"

namespace qel {

std::string PrintError::debug() const {
  static constexpr std::string_view k_names[] = {"Json", "Yaml", "Ron", "Csv"};
  return std::string(k_names[static_cast<int>(writer)]) + "(" + debug_string(error.message) + ")";
}

PrintError::Writer PrintError::writer_of(Format format) {
  switch (format) {
    case Format::Json: return Writer::Json;
    case Format::Yaml: return Writer::Yaml;
    // Format::Raw is printed by the RON writer, so its failures carry that writer's name.
    case Format::Raw: return Writer::Ron;
    case Format::Csv: return Writer::Csv;
  }
  return Writer::Json;
}

}  // namespace qel
