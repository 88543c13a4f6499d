#pragma once

#include <string>
#include <utility>

#include "protos/src/collection.h"
#include "protos/src/pack.h"
#include "sdk/document.pb.h"

namespace qel::protos {

// An insert_document operation for the already packed bytes of a document of `collection`.
sdk::Operation insert_packed(Collection collection, std::string document);

// An insert_document operation: the document's collection and its packed bytes.
// The document is taken by value and dropped once packed.
template <Pack T>
sdk::Operation insert(T document) {
  return insert_packed(PackTraits<T>::COLLECTION, pack(document));
}

}  // namespace qel::protos
