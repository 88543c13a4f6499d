#pragma once

#include <concepts>
#include <string>
#include <utility>

#include "codecs/src/uuid.h"
#include "sdk/src/collections/resource_id.h"

namespace qel {

// A resource id's bytes (the same as `to_vec`); the id is used up.
inline std::string into_vec(ResourceId&& id) { return std::move(id).into_vec(); }

// A plain UUID's 16 bytes.
inline std::string into_vec(Uuid&& id) { return std::string(id.begin(), id.end()); }

// Anything that can serve as a document id: it gives up its bytes through `into_vec`. Document
// reads by id and field-mask updates take their id through it.
template <class T>
concept DocumentId = requires(T id) {
  { into_vec(std::move(id)) } -> std::same_as<std::string>;
};

}  // namespace qel
