/*
 * Gives each storable record type its own `set_id` overload, which the Pack concept requires. Each
 * one moves the new id into that record's id field.
 */
#include "protos/src/pack.h"

namespace qel::protos {

void set_id(sdk::RoleBinding& document, std::string id) { document.set_id(std::move(id)); }

void set_id(sdk::Role& document, std::string id) { document.set_id(std::move(id)); }

void set_id(sdk::model::AccountSet& document, std::string id) {
  document.set_id(std::move(id));
}

void set_id(sdk::model::AccountMetadata& document, std::string id) {
  document.set_id(std::move(id));
}

void set_id(sdk::model::Bank& document, std::string id) { document.set_id(std::move(id)); }

}  // namespace qel::protos
