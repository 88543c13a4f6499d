// The signing step of transactions: which signatures pass the shape check of the digest schemes,
// and that nothing is sent when one does not.

#include <gtest/gtest.h>

#include <string>

#include "sdk/src/qel_core_client/signature_shape.h"
#include "sdk/tests/client_test_support.h"

namespace qel::test_support {
namespace {

using signing::Signature;

// Writes one tag byte, one length byte, then the content. Because the length is a single byte,
// only contents under 128 bytes are encoded correctly, which covers every signature built here.
std::string der(std::uint8_t tag, const std::string& content) {
  return std::string(1, static_cast<char>(tag)) +
         std::string(1, static_cast<char>(content.size())) + content;
}

// An ECDSA signature in DER: a SEQUENCE (0x30) holding two INTEGERs (0x02), r then s.
std::string der_signature(const std::string& r, const std::string& s) {
  return der(0x30, der(0x02, r) + der(0x02, s));
}

// The P-256 group order, which the case named "scalar equal to the order" uses. The next constant
// is one less, the largest valid scalar. Its high bit is set, so in DER it needs a leading zero
// byte.
const std::string k_order =
    unhex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
const std::string k_order_less_one =
    unhex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550");

struct ShapeCase {
  std::string_view name;
  signing::Algorithm algorithm;
  std::string signature;
  bool accepted;
};

// Each signature goes through has_signature_shape and then through a client call. An accepted one
// yields exactly one envelope carrying the signature unchanged. A rejected one fails with
// malformed_signature and makes no call. For P-256, the cases require two minimally encoded
// positive integers in the range 1 to order-1, with nothing after them. Pre-hashed Ed25519 needs
// exactly 64 bytes, and plain Ed25519 is passed without a check.
TEST(SignedTransaction, DigestSignaturesMustHaveTheirShape) {
  const ShapeCase cases[] = {
      {"P-256 small scalars", Signature::P256_SHA256_ASN1, der_signature("\x01", "\x7f"), true},
      {"P-256 high-bit scalar with its zero byte", Signature::P256_SHA256_ASN1,
       der_signature(std::string("\x00", 1) + k_order_less_one, "\x01"), true},
      {"P-256 raw 64 bytes", Signature::P256_SHA256_ASN1, std::string(64, '\x11'), false},
      {"P-256 empty", Signature::P256_SHA256_ASN1, "", false},
      {"P-256 zero scalar", Signature::P256_SHA256_ASN1,
       der_signature(std::string("\x00", 1), "\x01"), false},
      {"P-256 scalar equal to the order", Signature::P256_SHA256_ASN1,
       der_signature(std::string("\x00", 1) + k_order, "\x01"), false},
      {"P-256 negative scalar", Signature::P256_SHA256_ASN1, der_signature("\x80", "\x01"), false},
      {"P-256 padded scalar", Signature::P256_SHA256_ASN1,
       der_signature(std::string("\x00\x01", 2), "\x01"), false},
      {"P-256 one integer", Signature::P256_SHA256_ASN1, der(0x30, der(0x02, "\x01")), false},
      {"P-256 trailing byte", Signature::P256_SHA256_ASN1, der_signature("\x01", "\x01") + "x",
       false},
      {"pre-hashed Ed25519, 64 bytes", Signature::ED25519_PH_SHA_512, std::string(64, '\x22'),
       true},
      {"pre-hashed Ed25519, 63 bytes", Signature::ED25519_PH_SHA_512, std::string(63, '\x22'),
       false},
      {"pre-hashed Ed25519, 65 bytes", Signature::ED25519_PH_SHA_512, std::string(65, '\x22'),
       false},
      {"plain Ed25519 is not examined", Signature::ED25519, "abc", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(has_signature_shape(c.algorithm, c.signature), c.accepted);
    auto client = fixed_client(scripted_signer(c.algorithm, c.signature));
    auto result = client->freeze_account(account(k_leaf), false, "");
    if (c.accepted) {
      ASSERT_TRUE(result) << result.error().debug_string();
      ASSERT_EQ(client->envelopes().size(), 1u);
      // Used as returned: a P-256 signature stays in DER form.
      EXPECT_EQ(client->envelopes()[0].signature().signature(), c.signature);
      EXPECT_EQ(client->envelopes()[0].signature().public_key(), "scripted-key");
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), QelError(signing::SigningError::malformed_signature()));
      EXPECT_TRUE(client->calls().empty());
    }
  }
}

// Signatures made by real keys for both checked algorithms pass the shape check, so the check
// accepts what an actual signer produces.
TEST(SignedTransaction, RealKeysPassTheShapeCheck) {
  for (auto algorithm : {Signature::P256_SHA256_ASN1, Signature::ED25519_PH_SHA_512}) {
    SCOPED_TRACE(signing::algorithm_name(algorithm));
    auto signed_request = fixed_client(key_signer(algorithm))
                              ->signed_transaction(sdk::transaction::TransactionData(), "");
    ASSERT_TRUE(signed_request);
    EXPECT_TRUE(has_signature_shape(algorithm, signed_request->signature.signature()));
  }
}

// Fails every signing call with the given error.
class FailingSigner final : public signing::DynSigner {
 public:
  explicit FailingSigner(signing::Algorithm algorithm) : algorithm_(algorithm) {}
  // Both signing entry points return the same failure, so any signing path the client takes ends
  // in the error.
  signing::Result<std::string> sign(std::string_view) const override { return failure(); }
  std::string_view public_key() const override { return "k"; }
  signing::Algorithm algorithm() const override { return algorithm_; }
  signing::Result<std::string> sign_prepared_transaction(
      const signing::PreparedTransaction&) const override {
    return failure();
  }
  // Builds a new error on each call. The test matches it by equality with key_invalid("vault said
  // no").
  static tl::unexpected<signing::SigningError> failure() {
    return tl::unexpected(signing::SigningError::key_invalid("vault said no"));
  }

 private:
  // Returned by algorithm(), so one failing signer can stand in for each algorithm under test.
  signing::Algorithm algorithm_;
};

// The signer's own error reaches the caller as an equal QelError. It is not replaced by
// malformed_signature, and no call is made.
TEST(SignedTransaction, ASignerFailureIsCarriedUnchanged) {
  for (auto algorithm : {Signature::ED25519, Signature::P256_SHA256_ASN1}) {
    SCOPED_TRACE(signing::algorithm_name(algorithm));
    auto client = fixed_client(signing::wrap_signer(FailingSigner(algorithm)));
    auto result = client->set_display_code(account(k_leaf), "X", "");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), QelError(signing::SigningError::key_invalid("vault said no")));
    EXPECT_TRUE(client->calls().empty());
  }
}

// The request takes its nonce and timestamp from the fixed client's k_nonce and k_micros. An empty
// context id leaves context_id empty, and the data is kept as given. The signed payload bytes must
// equal expected_payload built from the same display code.
TEST(SignedTransaction, TheSignedPayloadKeepsTheRecord) {
  auto client = fixed_client(key_signer(Signature::ED25519));
  sdk::transaction::TransactionData data;
  data.mutable_set_display_code()->set_display_code("D");
  auto signed_request = client->signed_transaction(data, "");
  ASSERT_TRUE(signed_request);
  EXPECT_EQ(signed_request->request.nonce(), k_nonce);
  EXPECT_EQ(signed_request->request.timestamp(), k_micros);
  EXPECT_TRUE(signed_request->request.context_id().empty());
  EXPECT_EQ(signed_request->request.data().set_display_code().display_code(), "D");
  EXPECT_EQ(encode_hex(signed_request->payload),
            encode_hex(expected_payload("", pb::msg(26, pb::str(2, "D")))));
}

}  // namespace
}  // namespace qel::test_support
