#pragma once

// The update and delete commands end to end: the create commands' ledger and sandbox, with a
// role, a role binding, a bank and account documents stored, and what the ledger recorded of
// the last document operation.

#include <string>
#include <vector>

#include "sdk/document.pb.h"
#include "sdk/rbac.pb.h"
#include "tests/e2e/create_fixture.h"

namespace qel::test_support {

// The field mask of an update operation, path by path.
std::vector<std::string> mask_of(const sdk::Operation& operation);

class UpdateE2e : public CreateE2e {
 protected:
  UpdateE2e();

  // The one operation of the last recorded transaction.
  sdk::Operation last_operation() const;
  // Its update, with the partial document decoded as T.
  template <class T>
  T last_document() const;

  // Ids of the seeded documents, as text and as their 16 bytes.
  static constexpr const char* k_role = "6a1f6c0e-6c2a-4b3a-9d55-0d6a1c2b3e4f";
  static constexpr const char* k_binding = "1b2c3d4e-5f60-4718-8a9b-0c1d2e3f4a5b";
  static constexpr const char* k_metadata = "9e8d7c6b-5a49-4837-8261-5f4e3d2c1b0a";
  static constexpr const char* k_set = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
  static constexpr const char* k_bank = "5d4c3b2a-1908-4f7e-a6d5-c4b3a2918070";
  std::string role_bytes, binding_bytes, metadata_bytes, set_bytes, bank_bytes;
  // The subjects the binding holds: "AQI=" and "AwQ=" in base64.
  std::vector<std::string> subjects = {std::string("\x01\x02", 2), std::string("\x03\x04", 2)};
};

}  // namespace qel::test_support
