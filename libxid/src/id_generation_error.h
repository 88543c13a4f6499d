#pragma once

#include <string>

namespace qel::xid {

// The system clock read earlier than the UNIX epoch; carries the clock's error text.
struct IDGenerationError {
  std::string text;

  // The display text and description: the clock's text.
  const std::string& to_string() const { return text; }
  friend bool operator==(const IDGenerationError&, const IDGenerationError&) = default;
};

}  // namespace qel::xid
