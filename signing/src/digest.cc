/*
 * Computes SHA-256 and SHA-512 through OpenSSL's EVP interface. Each public function gets its
 * algorithm from a fetch done once per process and hands it, with the input pieces, to one
 * templated routine that feeds the pieces in order and returns nothing on any library failure.
 */
#include "signing/src/digest.h"

#include <memory>

#include <openssl/evp.h>

namespace qel::signing {
namespace {

// Fetched once: an implicit fetch per call costs more than hashing a short request.
const EVP_MD* sha256_md() {
  // The static is set on the first call only; if the fetch fails it stays null for the whole
  // process, and every later digest returns nothing.
  static EVP_MD* const k_md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return k_md;
}

const EVP_MD* sha512_md() {
  static EVP_MD* const k_md = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  return k_md;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> digest(const EVP_MD* md,
                                                  std::initializer_list<std::string_view> parts) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (md == nullptr || !ctx || EVP_DigestInit_ex2(ctx.get(), md, nullptr) != 1) {
    return std::nullopt;
  }
  for (std::string_view part : parts) {
    if (EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1) return std::nullopt;
  }
  std::array<std::uint8_t, N> out{};
  unsigned int len = 0;
  // A reported length other than N is treated as failure instead of returning a partly filled
  // array.
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1 || len != N) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Sha256Digest> sha256(std::string_view bytes) {
  return digest<32>(sha256_md(), {bytes});
}

// Hashing {"ab", "c"} gives the same digest as hashing "abc", since the parts are fed one after
// another into one context.
std::optional<Sha256Digest> sha256(std::initializer_list<std::string_view> parts) {
  return digest<32>(sha256_md(), parts);
}

std::optional<Sha512Digest> sha512(std::string_view bytes) {
  return digest<64>(sha512_md(), {bytes});
}

}  // namespace qel::signing
