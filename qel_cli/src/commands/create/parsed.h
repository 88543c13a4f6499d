#pragma once

#include <string>

#include <tl/expected.hpp>

namespace qel::create {

// A value built from the operator's options, or the one message that says why it could not be.
template <class T>
using Parsed = tl::expected<T, std::string>;

}  // namespace qel::create
