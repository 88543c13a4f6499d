#pragma once

#include <string>
#include <utility>

#include "protos/src/collection.h"
#include "protos/src/pack.h"
#include "sdk/document.pb.h"

namespace qel::protos {

// A delete_document operation for the document of `collection` whose id is `id`: the
// primary key is a bytes_value holding the id unchanged, written even when empty.
sdk::Operation delete_(Collection collection, std::string id);

// A delete_document operation for the document of type T whose id is `id`.
template <Pack T>
sdk::Operation delete_(std::string id) {
  return delete_(PackTraits<T>::COLLECTION, std::move(id));
}

}  // namespace qel::protos
