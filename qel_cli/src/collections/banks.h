#pragma once

#include <string_view>

#include "sdk/src/format/describe.h"
#include "sdk/src/types/bank.h"

namespace qel::collections::banks {

// A bank's operational status: Active, Pending, Suspended, Terminated (wire numbers 0 to 3).
// Batch files write the exact names.
using BankStatus = qel::BankStatus;

// The command-line form: the four names in any case, nothing trimmed; else "no match found".
TextResult<BankStatus> bank_status_from_str(std::string_view text);

// The kind of a bank's account reference (wire numbers 0 and 1).
enum class BankAccountType { Cbdc, Drm };

// Batch files write the exact names "Cbdc" and "Drm", alone.
constexpr auto describe(Tag<BankAccountType>) {
  return name_alone_only(choice("BankAccountType", unit("Cbdc", BankAccountType::Cbdc),
                                unit("Drm", BankAccountType::Drm)));
}

}  // namespace qel::collections::banks
