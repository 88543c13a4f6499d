#pragma once

#include <string>

namespace qel {

// A request builder together with the context id of the transaction it becomes; the context id
// goes into the signed payload (often empty).
template <class Builder>
struct Ctx {
  Builder builder;
  std::string context_id;
};

}  // namespace qel
