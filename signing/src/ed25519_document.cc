/*
 * Reads and writes the PKCS#8 document of an Ed25519 key with the DER reader and encoder. Parsing
 * walks the structure strictly in order: outer sequence, version, algorithm identifier, an octet
 * string wrapping the 32-byte seed, optional attributes, then an optional public key. It rejects
 * leftover bytes at every level. Errors are short texts naming the failed check. Encoding always
 * writes version 1 with the public key and wipes each intermediate buffer that held the seed.
 */
#include "signing/src/ed25519_document.h"

#include <sodium.h>

#include "codecs/src/debug_escape.h"
#include "signing/src/der.h"
#include "signing/src/signing_error.h"

namespace qel::signing {
namespace {

// OID 1.3.101.112 (id-Ed25519), content bytes.
constexpr std::string_view k_ed25519_oid{"\x2b\x65\x70", 3};
constexpr std::uint8_t k_attributes_tag = 0xa0;   // [0] IMPLICIT, constructed
constexpr std::uint8_t k_public_key_tag = 0x81;   // [1] IMPLICIT BIT STRING, primitive

// Wraps a reader error as Der(...), with the text escaped by debug_string.
std::string der_error(const std::string& text) { return "Der(" + debug_string(text) + ")"; }

void wipe(std::string& bytes) { sodium_memzero(bytes.data(), bytes.size()); }

}  // namespace

Ed25519Document::~Ed25519Document() { sodium_memzero(secret.data(), secret.size()); }

tl::expected<Ed25519Document, std::string> parse_ed25519_pkcs8(std::string_view der) {
  der::Reader outer(der);
  auto body = outer.read(der::k_sequence);
  if (!body) return tl::unexpected(der_error(body.error()));
  if (auto end = outer.expect_end(); !end) return tl::unexpected(der_error(end.error()));

  der::Reader fields(*body);
  auto version = fields.read_small_integer();
  if (!version) return tl::unexpected(der_error(version.error()));
  // Versions 0 and 1 pass; version 2, for example, fails with Version(2).
  if (*version > 1) return tl::unexpected("Version(" + std::to_string(*version) + ")");

  auto algorithm = fields.read(der::k_sequence);
  if (!algorithm) return tl::unexpected(der_error(algorithm.error()));
  der::Reader algorithm_fields(*algorithm);
  auto oid = algorithm_fields.read(der::k_oid);
  if (!oid) return tl::unexpected(der_error(oid.error()));
  // The Ed25519 identifier takes no parameters.
  if (*oid != k_ed25519_oid || !algorithm_fields.at_end()) {
    return tl::unexpected(std::string("UnknownAlgorithm"));
  }

  auto private_key = fields.read(der::k_octet_string);
  if (!private_key) return tl::unexpected(der_error(private_key.error()));
  // The private key octet string wraps a second octet string whose content is the seed: 34 content
  // bytes, namely tag 0x04, length 32 and 32 seed bytes.
  der::Reader curve_key(*private_key);
  auto secret = curve_key.read(der::k_octet_string);
  if (!secret) return tl::unexpected(der_error(secret.error()));
  if (auto end = curve_key.expect_end(); !end) return tl::unexpected(der_error(end.error()));
  if (secret->size() != 32) {
    return tl::unexpected("KeyLength(" + std::to_string(secret->size()) + ")");
  }

  // Attributes, when present, are read and discarded; only their encoding is checked.
  if (auto attributes = fields.read_optional(k_attributes_tag); !attributes) {
    return tl::unexpected(der_error(attributes.error()));
  }
  // Order matters: a public key placed before the attributes is read here, the attributes are left
  // over, and expect_end fails.
  auto public_key = fields.read_optional(k_public_key_tag);
  if (!public_key) return tl::unexpected(der_error(public_key.error()));
  if (auto end = fields.expect_end(); !end) return tl::unexpected(der_error(end.error()));
  // v1 documents carry no public key and v2 documents must.
  if ((*version == 1) != public_key->has_value()) {
    return tl::unexpected("Version(" + std::to_string(*version) + ")");
  }

  // The document wipes its seed when destroyed, so the early return below leaves no copy behind.
  Ed25519Document document;
  std::copy(secret->begin(), secret->end(), document.secret.begin());
  if (*public_key) {
    std::string_view bits = **public_key;
    // The BIT STRING content starts with its unused-bits count, which must be 0, followed by 32
    // key bytes: 33 bytes in all.
    if (bits.size() != 33 || bits[0] != 0) {
      return tl::unexpected(std::string("PublicKeyLength(") + std::to_string(bits.size()) + ")");
    }
    Ed25519PublicKey key{};
    std::copy(bits.begin() + 1, bits.end(), key.begin());
    document.public_key = key;
  }
  return document;
}

std::string encode_ed25519_pkcs8(const Ed25519Secret& secret, const Ed25519PublicKey& public_key) {
  std::string secret_bytes(secret.begin(), secret.end());
  std::string curve_key = der::encode(der::k_octet_string, secret_bytes);
  std::string private_key = der::encode(der::k_octet_string, curve_key);
  std::string bits(1, '\0');
  bits.append(public_key.begin(), public_key.end());
  // Body order is version 1, algorithm identifier without parameters, private key, public key; no
  // attributes are written.
  std::string body = der::encode(der::k_integer, std::string_view("\x01", 1)) +
                     der::encode(der::k_sequence, der::encode(der::k_oid, k_ed25519_oid)) +
                     private_key + der::encode(k_public_key_tag, bits);
  std::string document = der::encode(der::k_sequence, body);
  // Every intermediate string holding seed bytes is wiped. The returned document still contains
  // the seed, and the caller owns it.
  wipe(secret_bytes);
  wipe(curve_key);
  wipe(private_key);
  wipe(body);
  return document;
}

}  // namespace qel::signing
