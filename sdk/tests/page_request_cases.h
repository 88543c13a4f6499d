#pragma once

// How page builders become the paging bytes of a list request, the same for every transport.

#include <string>
#include <vector>

#include "sdk/src/builders/page_builder.h"

namespace qel {

struct PageRequestCase {
  const char* name;
  PageBuilder<NoFilter> page;
  std::string payload;  // the bank list request's encoding
};

inline std::vector<PageRequestCase> page_request_cases() {
  return {
      {"neither limit nor last id: no page", PageBuilder<NoFilter>(), ""},
      {"last id only: limit 20", PageBuilder<NoFilter>().last_id("b1"),
       std::string("\x0a\x06\x08\x14\x12\x02" "b1", 8)},
      {"limit only", PageBuilder<NoFilter>().limit(5), std::string("\x0a\x02\x08\x05", 4)},
      {"limit 0: an empty page, present", PageBuilder<NoFilter>().limit(0),
       std::string("\x0a\x00", 2)},
  };
}

}  // namespace qel
