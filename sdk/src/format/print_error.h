#pragma once

#include <string>

#include "codecs/src/text_error.h"
#include "sdk/src/format/format.h"

namespace qel {

// The failure of one print: which writer failed and its message, unchanged.
struct PrintError {
  enum class Writer { Json, Yaml, Ron, Csv };
  Writer writer;
  TextError error;

  // The writer's message.
  const std::string& message() const { return error.message; }
  // The diagnostic form: the writer's name and the message, as `Csv("...")`.
  std::string debug() const;
  // The writer that prints `format`.
  static Writer writer_of(Format format);

  friend bool operator==(const PrintError&, const PrintError&) = default;
};

}  // namespace qel
