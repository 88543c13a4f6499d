#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sdk/rbac.pb.h"
#include "sdk/src/collections/public_key.h"
#include "sdk/src/collections/resource_id.h"
#include "sdk/src/error/qel_error.h"

namespace qel {

// A role as the ledger client returns it: the wire role with typed ids and keys. Not printed;
// the commands turn it into their own records.
struct Role {
  ResourceId id;
  PublicKey owner;
  std::string name;
  std::vector<sdk::Rule> rules;  // wire order, unchanged
  std::uint64_t created_at = 0;  // as sent (milliseconds since the UNIX epoch)
  std::uint64_t updated_at = 0;
  PublicKey created_by;
  std::string description;
  bool immutable = false;
  std::map<std::string, std::string> labels;

  // Never fails: every id length is accepted.
  static Result<Role> try_from(sdk::Role wire);
};

}  // namespace qel
