#pragma once

#include <string>
#include <utility>

namespace qel {

// A lookup request (GetBankRequest, GetRoleRequest ...) for the document with id bytes `id`,
// which go as they are.
template <class Request>
Request request_with_id(std::string id) {
  Request request;
  request.set_id(std::move(id));
  return request;
}

}  // namespace qel
