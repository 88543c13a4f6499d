/*
 * Checks that a signature's bytes have the form its algorithm requires. For P-256 the bytes must
 * be exactly one DER SEQUENCE holding two INTEGERs and nothing after them, each a minimal positive
 * value below the group order. Pre-hashed Ed25519 needs exactly 64 bytes, and any other algorithm
 * passes unexamined.
 */
#include "sdk/src/qel_core_client/signature_shape.h"

#include <array>
#include <cstdint>

#include "signing/src/der.h"

namespace qel {
namespace {

// The order n of the P-256 group, big-endian.
constexpr std::array<std::uint8_t, 32> k_p256_order = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51,
};

// A DER INTEGER's content that is a P-256 scalar: minimal, positive, below the order.
bool is_scalar(std::string_view content) {
  if (content.empty()) return false;
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(content[i]); };
  if (byte(0) & 0x80) return false;  // negative
  // A leading zero byte is allowed only when the next byte has its top bit set: 00 80 is 128 and
  // passes, while 00 01 is refused.
  if (content.size() > 1 && byte(0) == 0 && !(byte(1) & 0x80)) return false;  // not minimal
  // Once the sign byte is dropped, the magnitude must be 1 to 32 bytes; a lone 00 becomes empty
  // here and fails.
  if (byte(0) == 0) content.remove_prefix(1);
  if (content.empty() || content.size() > 32) return false;
  bool zero = true;
  for (char c : content) zero = zero && c == 0;
  if (zero) return false;
  // A magnitude shorter than 32 bytes is already below the 32-byte order. At 32 bytes, a
  // big-endian comparison is decided by the first byte that differs.
  if (content.size() < 32) return true;
  for (std::size_t i = 0; i < 32; ++i) {
    auto b = static_cast<std::uint8_t>(content[i]);
    if (b != k_p256_order[i]) return b < k_p256_order[i];
  }
  return false;  // equal to the order
}

bool is_der_p256_signature(std::string_view bytes) {
  signing::der::Reader outer(bytes);
  auto sequence = outer.read(signing::der::k_sequence);
  if (!sequence || !outer.at_end()) return false;
  signing::der::Reader inner(*sequence);
  auto r = inner.read(signing::der::k_integer);
  if (!r || !is_scalar(*r)) return false;
  auto s = inner.read(signing::der::k_integer);
  if (!s || !is_scalar(*s)) return false;
  return inner.at_end();
}

}  // namespace

bool has_signature_shape(signing::Algorithm algorithm, std::string_view signature) {
  switch (algorithm) {
    case signing::Signature::P256_SHA256_ASN1:
      return is_der_p256_signature(signature);
    case signing::Signature::ED25519_PH_SHA_512:
      return signature.size() == 64;
    default:
      return true;
  }
}

}  // namespace qel
