#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace qel::signing {

// A SHA-256 digest.
using Sha256Digest = std::array<std::uint8_t, 32>;
// A SHA-512 digest.
using Sha512Digest = std::array<std::uint8_t, 64>;

// SHA-256 of `bytes`; nothing only when the crypto library cannot provide the hash.
std::optional<Sha256Digest> sha256(std::string_view bytes);
// SHA-256 of the concatenation of `parts`, without building it.
std::optional<Sha256Digest> sha256(std::initializer_list<std::string_view> parts);
// SHA-512 of `bytes`; nothing only when the crypto library cannot provide the hash.
std::optional<Sha512Digest> sha512(std::string_view bytes);

}  // namespace qel::signing
