/*
 * Tests verify, which checks a Signature record (algorithm, public key, signature bytes) against a
 * message. It returns a Result whose failure holds a TransactionError. The Signer subclasses make
 * real signatures: libsodium for Ed25519 and Ed25519ph, OpenSSL for P-256 ECDSA, each with a fresh
 * key made in its constructor. Tests sign, then change the message, signature, key or algorithm
 * one at a time, and compare describe's "code message" string. Code 11 is INVALID_SIGNATURE and
 * code 5 BAD_REQUEST. The tests also fix which failures get their own text, the order of the
 * Ed25519ph checks, and that token signatures cover the re-encoded data.
 */
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <sodium.h>

#include "protos/src/codec.h"
#include "protos/src/verify.h"
#include "tests/support/hex_bytes.h"

namespace qel::protos {
namespace {

using sdk::transaction::OfflineToken;
using sdk::transaction::RedeemableToken;
using sdk::transaction::Signature;
using sdk::transaction::TransactionError;

// An empty view may have a null data pointer. Returning the address of a static zero byte always
// gives the libraries a valid pointer, and the zero length keeps that byte unread.
const unsigned char* bytes_of(std::string_view text) {
  static constexpr unsigned char k_empty = 0;
  return text.empty() ? &k_empty : reinterpret_cast<const unsigned char*>(text.data());
}

// Copies raw library output into a std::string so it can go into the record's bytes fields.
std::string to_string(const unsigned char* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// A signer for each algorithm, each with a fresh key, making signatures the way the
// request-signing side makes them.
class Signer {
 public:
  // The virtual destructor and the pure sign let the tests loop over the three algorithms through
  // one pointer type.
  virtual ~Signer() = default;
  virtual Signature sign(std::string_view message) const = 0;
};

class Ed25519Signer : public Signer {
 public:
  // Each instance makes a new key pair, so signatures from different signers never share a key.
  Ed25519Signer() { crypto_sign_ed25519_keypair(public_key_.data(), secret_key_.data()); }

  Signature sign(std::string_view message) const override {
    std::array<unsigned char, crypto_sign_ed25519_BYTES> sig{};
    // The detached form writes the 64-byte signature alone. The nullptr means its length is not
    // reported back.
    crypto_sign_ed25519_detached(sig.data(), nullptr, bytes_of(message), message.size(),
                                 secret_key_.data());
    return make(sig.data());
  }

  // The Ed25519ph signature of RFC 8032 whose message M is `prehash_input`: PH(M) = SHA-512(M).
  Signature sign_ph(std::string_view prehash_input) const {
    // The state runs SHA-512 over the input, and final_create signs that digest as Ed25519ph.
    crypto_sign_ed25519ph_state state;
    crypto_sign_ed25519ph_init(&state);
    crypto_sign_ed25519ph_update(&state, bytes_of(prehash_input), prehash_input.size());
    std::array<unsigned char, crypto_sign_ed25519_BYTES> sig{};
    crypto_sign_ed25519ph_final_create(&state, sig.data(), nullptr, secret_key_.data());
    Signature signature = make(sig.data());
    // make marks the record ED25519, so the algorithm has to be overwritten here.
    signature.set_algorithm(Signature::ED25519_PH_SHA_512);
    return signature;
  }

 private:
  // Copies the public key and the 64-byte signature into a record marked ED25519.
  Signature make(const unsigned char* sig) const {
    Signature signature;
    signature.set_public_key(to_string(public_key_.data(), public_key_.size()));
    signature.set_signature(to_string(sig, crypto_sign_ed25519_BYTES));
    signature.set_algorithm(Signature::ED25519);
    return signature;
  }

  std::array<unsigned char, crypto_sign_ed25519_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_ed25519_SECRETKEYBYTES> secret_key_{};
};

// Ed25519ph over the SHA-512 digest of the message: the message is hashed twice in all.
class Ed25519PhSigner : public Signer {
 public:
  // The message is hashed with SHA-512 here, and sign_ph hashes that 64-byte digest again before
  // signing.
  Signature sign(std::string_view message) const override {
    std::array<unsigned char, crypto_hash_sha512_BYTES> digest{};
    crypto_hash_sha512(digest.data(), bytes_of(message), message.size());
    return inner_.sign_ph(to_string(digest.data(), digest.size()));
  }
  // Exposes the inner signer so a test can make an Ed25519ph signature that hashes the message
  // only once, under the same key.
  const Ed25519Signer& inner() const { return inner_; }

 private:
  Ed25519Signer inner_;
};

// Deleters that let unique_ptr release OpenSSL objects with their matching free calls.
struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

class P256Signer : public Signer {
 public:
  // Makes a fresh P-256 key pair through OpenSSL's one-call key generation.
  P256Signer() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")) {}

  Signature sign(std::string_view message) const override {
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // The signature is made over the SHA-256 digest of the message with this signer's key.
    EVP_DigestSignInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, key_.get(), nullptr);
    std::size_t size = 0;
    // The first call, with a null buffer, only reports the largest size the signature can take.
    EVP_DigestSign(ctx.get(), nullptr, &size, bytes_of(message), message.size());
    std::string der(size, '\0');
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(der.data()), &size,
                   bytes_of(message), message.size());
    // The second call sets size to the DER length it actually wrote. That length varies with the
    // leading bytes of r and s, so the string is cut to fit.
    der.resize(size);
    Signature signature;
    signature.set_public_key(uncompressed_point());
    signature.set_signature(der);
    signature.set_algorithm(Signature::P256_SHA256_ASN1);
    return signature;
  }

  // The uncompressed point is one prefix byte followed by X and Y, 32 bytes each: 1 + 32 + 32 =
  // 65. The string is cut to the size OpenSSL reports.
  std::string uncompressed_point() const {
    std::string point(65, '\0');
    std::size_t size = 0;
    EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                    reinterpret_cast<unsigned char*>(point.data()), point.size(),
                                    &size);
    point.resize(size);
    return point;
  }

 private:
  std::unique_ptr<EVP_PKEY, PkeyFree> key_;
};

// The (r, s) of a DER signature as two 32-byte big-endian numbers back to back.
std::string fixed_width(std::string_view der) {
  const unsigned char* in = bytes_of(der);
  // Parses the DER sequence into its r and s numbers.
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(der.size()));
  std::string out(64, '\0');
  auto* raw = reinterpret_cast<unsigned char*>(out.data());
  // BN_bn2binpad left-pads with zeros, so each half is exactly 32 bytes even when r or s has
  // leading zero bytes.
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), raw, 32);
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), raw + 32, 32);
  ECDSA_SIG_free(sig);
  return out;
}

// Turns a result into "ok" or "<code> <message>", so each expectation checks both the code and the
// text at once.
std::string describe(const Result<void, TransactionError>& result) {
  if (result) return "ok";
  return std::to_string(result.error().code()) + " " + result.error().message();
}

// Code 11 with the generic text that most refusals below must give, rather than a more specific
// one.
constexpr std::string_view k_failed = "11 signature verification failed";

TEST(Verify, EachAlgorithmAcceptsItsOwnSignatureAndRefusesAnyChange) {
  const Ed25519Signer ed25519;
  const Ed25519PhSigner ed25519_ph;
  const P256Signer p256;
  const Signer* const k_signers[] = {&ed25519, &ed25519_ph, &p256};
  // An empty message, a short one and a 1000-byte one. The empty one goes through bytes_of's
  // fallback pointer.
  const std::string k_messages[] = {"", "payload", std::string(1000, '\x5a')};
  for (const Signer* signer : k_signers) {
    for (const std::string& message : k_messages) {
      const Signature signature = signer->sign(message);
      SCOPED_TRACE("algorithm " + std::to_string(signature.algorithm()) + " on " +
                   std::to_string(message.size()) + " bytes");
      EXPECT_EQ(describe(verify(signature, message)), "ok");

      // Appending one byte must fail for every algorithm, including on the empty message.
      std::string changed_message = message + "x";
      EXPECT_EQ(describe(verify(signature, changed_message)), k_failed);
      if (!message.empty()) {
        changed_message = message;
        // Flipping one bit of the first byte needs at least one byte, hence the guard.
        changed_message[0] ^= 0x01;
        EXPECT_EQ(describe(verify(signature, changed_message)), k_failed);
      }

      Signature changed_signature = signature;
      // Flipping the last signature byte must give the generic failure, never a format error.
      changed_signature.mutable_signature()->back() ^= 0x01;
      EXPECT_EQ(describe(verify(changed_signature, message)), k_failed);

      // A changed key may stop being a point: for Ed25519ph that is its own message.
      Signature changed_key = signature;
      (*changed_key.mutable_public_key())[5] ^= 0x01;
      const std::string outcome = describe(verify(changed_key, message));
      if (signature.algorithm() == Signature::ED25519_PH_SHA_512 &&
          outcome == "11 public key is invalid") {
        continue;
      }
      EXPECT_EQ(outcome, k_failed);
    }
  }
}

TEST(Verify, UnknownAlgorithmIsRefusedBeforeLookingAtKeyOrSignature) {
  const Ed25519Signer signer;
  // 3, -1 and 100 are values outside the three algorithms used here. Each must be refused with
  // code 5 whatever the key holds, even when it is cleared.
  for (int algorithm : {3, -1, 100}) {
    SCOPED_TRACE(algorithm);
    Signature signature = signer.sign("m");
    signature.set_algorithm(static_cast<Signature::Algorithm>(algorithm));
    EXPECT_EQ(describe(verify(signature, "m")), "5 unsupported request signature algorithm");
    signature.clear_public_key();
    EXPECT_EQ(describe(verify(signature, "m")), "5 unsupported request signature algorithm");
  }
}

TEST(Verify, Ed25519PhChecksKeyLengthThenPointThenSignatureLength) {
  const Ed25519PhSigner signer;
  const Signature good = signer.sign("m");
  // y = 2 is not the y of any curve point; y = 1 is the identity, a point of small order.
  const std::string k_not_a_point = qel::test_support::from_hex("02" + std::string(62, '0'));
  const std::string k_small_order = qel::test_support::from_hex("01" + std::string(62, '0'));
  struct Case {
    const char* name;
    std::string key;
    std::string sig;
    std::string_view want;
  };
  // Each row breaks one more check than the next. Since only the first failing check is reported,
  // this pins the order: key length, then whether the key decodes to a point, then signature
  // length. Verification itself comes last.
  const Case k_cases[] = {
      {"33-byte key and 10-byte signature", std::string(33, '\x01'), std::string(10, '\x01'),
       "11 public key has an invalid length"},
      {"empty key", "", good.signature(), "11 public key has an invalid length"},
      {"key that is no point, short signature", k_not_a_point, std::string(10, '\x01'),
       "11 public key is invalid"},
      {"valid key, 63-byte signature", good.public_key(), good.signature().substr(0, 63),
       "11 signature format is invalid"},
      {"valid key, 65-byte signature", good.public_key(), good.signature() + "x",
       "11 signature format is invalid"},
      {"small-order key decodes but does not verify", k_small_order, good.signature(),
       "11 signature verification failed"},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.name);
    // Every row starts from a valid record and replaces only the key and the signature.
    Signature signature = good;
    signature.set_public_key(c.key);
    signature.set_signature(c.sig);
    EXPECT_EQ(describe(verify(signature, "m")), c.want);
  }
}

TEST(Verify, Ed25519PhNeedsTheDigestAsItsMessage) {
  const Ed25519PhSigner signer;
  // Standard Ed25519ph straight over the message hashes it once only.
  const Signature once = signer.inner().sign_ph("payload");
  // The digest was hashed only once, so it does not match what verify computes from "payload". The
  // twice-hashed signature below passes.
  EXPECT_EQ(describe(verify(once, "payload")), k_failed);
  EXPECT_EQ(describe(verify(signer.sign("payload"), "payload")), "ok");
}

TEST(Verify, Ed25519HasNoSeparateLengthMessages) {
  const Ed25519Signer signer;
  const Signature good = signer.sign("m");
  Signature long_key = good;
  // A 33-byte key and a 63-byte signature give only the generic failure here, unlike Ed25519ph.
  long_key.mutable_public_key()->push_back('\x00');
  EXPECT_EQ(describe(verify(long_key, "m")), k_failed);
  Signature short_signature = good;
  short_signature.mutable_signature()->pop_back();
  EXPECT_EQ(describe(verify(short_signature, "m")), k_failed);
  // An Ed25519 signature is not an Ed25519ph one, and the other way round.
  Signature as_ph = good;
  // The same bytes checked under the other Ed25519 algorithm must fail.
  as_ph.set_algorithm(Signature::ED25519_PH_SHA_512);
  EXPECT_EQ(describe(verify(as_ph, "m")), k_failed);
}

TEST(Verify, P256WantsDerAndAnUncompressedPoint) {
  const P256Signer signer;
  const Signature good = signer.sign("payload");
  // 65 bytes confirms the signer produced the uncompressed form.
  ASSERT_EQ(good.public_key().size(), 65u);

  Signature fixed = good;
  // The same r and s as raw 64 bytes are refused: only DER is accepted.
  fixed.set_signature(fixed_width(good.signature()));
  EXPECT_EQ(describe(verify(fixed, "payload")), k_failed);

  const std::string& point = good.public_key();
  // The parity of Y's last byte picks the SEC1 compressed prefix, 02 for even and 03 for odd. X is
  // bytes 1 to 32.
  const bool y_is_odd = (static_cast<unsigned char>(point.back()) & 1) != 0;
  Signature compressed = good;
  compressed.set_public_key(std::string(1, y_is_odd ? '\x03' : '\x02') + point.substr(1, 32));
  EXPECT_EQ(describe(verify(compressed, "payload")), k_failed);

  // The hybrid form carries the same numbers under another prefix.
  Signature hybrid = good;
  (*hybrid.mutable_public_key())[0] = y_is_odd ? '\x07' : '\x06';
  // Only the uncompressed 04 prefix is accepted, even though the coordinates are correct.
  EXPECT_EQ(describe(verify(hybrid, "payload")), k_failed);

  Signature trailing = good;
  trailing.mutable_signature()->push_back('\x00');
  // A byte after a valid DER signature is not ignored. The signature is refused.
  EXPECT_EQ(describe(verify(trailing, "payload")), k_failed);

  Signature off_curve = good;
  (*off_curve.mutable_public_key())[64] ^= 0x01;
  // Changing the lowest bit of Y gives a point that is not on the curve. That yields the generic
  // failure, not a key error.
  EXPECT_EQ(describe(verify(off_curve, "payload")), k_failed);

  // P256_SHA256_ASN1 is 0, so the algorithm field is not written.
  const auto decoded = decode<Signature>(encode(good));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->algorithm(), Signature::P256_SHA256_ASN1);
  // The default algorithm read back from the encoding still verifies the P-256 signature.
  EXPECT_EQ(describe(verify(*decoded, "payload")), "ok");
}

TEST(Verify, EmptyRecordFailsForEveryAlgorithm) {
  Signature empty;
  // With an empty key and signature, the default algorithm and Ed25519 report only the generic
  // failure. Ed25519ph reports its length check first.
  EXPECT_EQ(describe(verify(empty, "")), k_failed);
  empty.set_algorithm(Signature::ED25519);
  EXPECT_EQ(describe(verify(empty, "")), k_failed);
  empty.set_algorithm(Signature::ED25519_PH_SHA_512);
  EXPECT_EQ(describe(verify(empty, "")), "11 public key has an invalid length");
}

// A token's signature covers the encoding of its data alone, made afresh from the decoded data.
TEST(Verify, TokenSignatureCoversTheReencodedData) {
  // The token is signed with Ed25519ph over the encoding of its data message alone.
  const Ed25519PhSigner issuer;
  RedeemableToken token;
  auto* data = token.mutable_data();
  data->set_id("\x01\x02");
  data->set_address("\xAA");
  auto* input = data->add_inputs();
  input->set_input(7);
  input->set_value(100);
  data->set_currency("USD");
  *token.mutable_signature() = issuer.sign(encode(*data));

  // The data is encoded again from the decoded token and must match what was signed.
  auto read = decode<RedeemableToken>(encode(token));
  ASSERT_TRUE(read);
  EXPECT_EQ(describe(verify(read->signature(), encode(read->data()))), "ok");

  // A field the schema does not know is signed but dropped by decoding: the check fails.
  const std::string signed_with_extra = encode(*data) + qel::test_support::from_hex("3001");
  token.mutable_signature()->CopyFrom(issuer.sign(signed_with_extra));
  std::string file;
  // The token is built by hand: 0A is field 1, the data, and 12 is field 2, the signature. Each
  // takes a one-byte length, which works only while the part is under 128 bytes.
  file += '\x0A';
  file += static_cast<char>(signed_with_extra.size());
  file += signed_with_extra;
  file += '\x12';
  file += static_cast<char>(encode(token.signature()).size());
  file += encode(token.signature());
  read = decode<RedeemableToken>(file);
  ASSERT_TRUE(read) << read.error().to_string();
  // Decoding dropped field 6, so the re-encoded data matches the clean data rather than the signed
  // bytes.
  EXPECT_EQ(encode(read->data()), encode(*data));
  EXPECT_EQ(describe(verify(read->signature(), encode(read->data()))), k_failed);
}

TEST(Verify, OfflineTokenDataOfDefaultsSignsOnlyItsSetFields) {
  // address is field 2 and account_id field 3. The unset field 1 does not appear, so only set
  // fields reach the signed bytes.
  OfflineToken::Data data;
  data.set_address("\xAA");
  data.set_account_id(std::string(16, '\x01'));
  EXPECT_EQ(qel::test_support::to_hex(encode(data)),
            "1201aa" "1a10" "01010101010101010101010101010101");
}

}  // namespace
}  // namespace qel::protos
