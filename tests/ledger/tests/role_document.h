#pragma once

// The role document the test ledger's tests store and read back.

#include <map>
#include <string>
#include <utility>

#include "sdk/rbac.pb.h"

namespace qel::test_support {

inline sdk::Role role(std::string id, std::string name,
                      const std::map<std::string, std::string>& labels = {}) {
  sdk::Role document;
  document.set_id(std::move(id));
  document.set_name(std::move(name));
  for (const auto& [key, value] : labels) (*document.mutable_labels())[key] = value;
  return document;
}

}  // namespace qel::test_support
