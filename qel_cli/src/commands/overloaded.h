#pragma once

namespace qel::cli {

// One overload per alternative of a std::variant, written as one list: the rows of a dispatch
// table given to std::visit.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace qel::cli
