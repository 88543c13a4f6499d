#include "signing/src/ecdsa_p256.h"

#include <memory>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <sodium.h>

#include "signing/src/der.h"
#include "signing/src/openssl_error.h"
#include "signing/src/openssl_ptr.h"

namespace qel::signing::ecdsa_p256 {
namespace {

struct BnCtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
struct PointFree {
  void operator()(EC_POINT* point) const { EC_POINT_clear_free(point); }
};
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;
using Point = std::unique_ptr<EC_POINT, PointFree>;

// Scratch space of one thread's signatures, kept so that a signature allocates little; each
// signature wipes the numbers it used (see BnFrame).
struct Workspace {
  BN_CTX* ctx = nullptr;
  EC_POINT* point = nullptr;
  ~Workspace() {
    EC_POINT_clear_free(point);
    BN_CTX_free(ctx);
  }
};

// Numbers taken from a context for one signature; they are wiped, since they held secrets,
// before going back to the context.
class BnFrame {
 public:
  explicit BnFrame(BN_CTX* ctx) : ctx_(ctx) { BN_CTX_start(ctx_); }
  ~BnFrame() {
    for (std::size_t i = 0; i < count_; ++i) BN_clear(taken_[i]);
    BN_CTX_end(ctx_);
  }
  BnFrame(const BnFrame&) = delete;
  BnFrame& operator=(const BnFrame&) = delete;

  // A number from the context, or null when it has none left.
  BIGNUM* take() {
    BIGNUM* bn = count_ < taken_.size() ? BN_CTX_get(ctx_) : nullptr;
    if (bn) taken_[count_++] = bn;
    return bn;
  }

 private:
  BN_CTX* ctx_;
  std::array<BIGNUM*, 8> taken_{};
  std::size_t count_ = 0;
};

// The group and its order, built once and only read afterwards, so shared by all threads.
struct Curve {
  EC_GROUP* group = nullptr;
  BIGNUM* order = nullptr;
  BN_MONT_CTX* order_mont = nullptr;
};

const Curve* curve() {
  static const Curve* const k_curve = []() -> const Curve* {
    auto* c = new Curve;
    BnCtx ctx(BN_CTX_new());
    c->group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    c->order = BN_new();
    c->order_mont = BN_MONT_CTX_new();
    if (!ctx || !c->group || !c->order || !c->order_mont ||
        EC_GROUP_get_order(c->group, c->order, ctx.get()) != 1 ||
        BN_MONT_CTX_set(c->order_mont, c->order, ctx.get()) != 1) {
      return nullptr;
    }
    return c;
  }();
  return k_curve;
}

Workspace* workspace() {
  thread_local Workspace w;
  if (!w.ctx) w.ctx = BN_CTX_secure_new();
  if (w.ctx && !w.point && curve()) w.point = EC_POINT_new(curve()->group);
  return w.ctx && w.point ? &w : nullptr;
}

template <std::size_t N>
std::string_view view(const std::array<std::uint8_t, N>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Bn secret_bn(const std::uint8_t* bytes, std::size_t len) {
  Bn bn(BN_bin2bn(bytes, static_cast<int>(len), nullptr));
  if (bn) BN_set_flags(bn.get(), BN_FLG_CONSTTIME);
  return bn;
}

bool is_valid_scalar(const BIGNUM* scalar, const Curve& c) {
  return !BN_is_zero(scalar) && BN_cmp(scalar, c.order) < 0;
}

tl::expected<PublicKey, std::string> point_of(const BIGNUM* scalar, const Curve& c, BN_CTX* ctx) {
  Point point(EC_POINT_new(c.group));
  PublicKey out{};
  if (!point || EC_POINT_mul(c.group, point.get(), scalar, nullptr, nullptr, ctx) != 1 ||
      EC_POINT_point2oct(c.group, point.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(),
                         out.size(), ctx) != out.size()) {
    return tl::unexpected(take_openssl_error("point multiplication failed"));
  }
  return out;
}

// HMAC-SHA-256 with a 32-byte key over the concatenation of up to four parts.
std::optional<Sha256Digest> hmac(const Sha256Digest& key, std::string_view a,
                                 std::string_view b = {}, std::string_view c = {},
                                 std::string_view d = {}) {
  std::array<std::uint8_t, 64> inner_pad{};
  std::array<std::uint8_t, 64> outer_pad{};
  inner_pad.fill(0x36);
  outer_pad.fill(0x5c);
  for (std::size_t i = 0; i < key.size(); ++i) {
    inner_pad[i] ^= key[i];
    outer_pad[i] ^= key[i];
  }
  auto inner = sha256({view(inner_pad), a, b, c, d});
  std::optional<Sha256Digest> outer;
  if (inner) outer = sha256({view(outer_pad), view(*inner)});
  sodium_memzero(inner_pad.data(), inner_pad.size());
  sodium_memzero(outer_pad.data(), outer_pad.size());
  return outer;
}

// The DRBG state of RFC 6979 section 3.2, wiped when dropped.
struct NonceState {
  Sha256Digest k{};
  Sha256Digest v{};
  ~NonceState() {
    sodium_memzero(k.data(), k.size());
    sodium_memzero(v.data(), v.size());
  }
};

// K = HMAC_K(V || separator || rest), then V = HMAC_K(V).
bool update_nonce(NonceState& state, char separator, std::string_view secret = {},
                  std::string_view reduced_digest = {}) {
  auto k = hmac(state.k, view(state.v), std::string_view(&separator, 1), secret, reduced_digest);
  if (!k) return false;
  state.k = *k;
  auto v = hmac(state.k, view(state.v));
  if (!v) return false;
  state.v = *v;
  return true;
}

// Steps b to g: seeds the state from the secret and the reduced digest.
bool seed_nonce(NonceState& state, const Secret& secret, const Sha256Digest& reduced_digest) {
  state.v.fill(0x01);
  state.k.fill(0x00);
  return update_nonce(state, '\x00', view(secret), view(reduced_digest)) &&
         update_nonce(state, '\x01', view(secret), view(reduced_digest));
}

// Step h's retry: K = HMAC_K(V || 0x00), V = HMAC_K(V).
bool reseed_nonce(NonceState& state) { return update_nonce(state, '\x00'); }

// A secret non-zero scalar that hides k from the variable-time inversion, k^-1 = b·(k·b)^-1.
// It cancels out of the result, so it is drawn from the nonce generator's keyed state without
// advancing it: the signature stays exactly that of RFC 6979.
bool derive_blind(BIGNUM* blind, const NonceState& state, const Curve& c) {
  for (char attempt = 0; attempt < 16; ++attempt) {
    char label[2] = {'\x02', attempt};
    auto bytes = hmac(state.k, view(state.v), std::string_view(label, 2));
    if (!bytes || !BN_bin2bn(bytes->data(), static_cast<int>(bytes->size()), blind)) return false;
    if (is_valid_scalar(blind, c)) return true;
  }
  return false;
}

// A nonce candidate comes out of range with probability about 2^-32 and r or s is zero with
// about 2^-256, so a handful of rounds is plenty; the bound keeps a broken library from looping.
constexpr int k_max_rounds = 16;

}  // namespace

tl::expected<PublicKey, std::string> public_key_of(const Secret& secret) {
  const Curve* c = curve();
  BnCtx ctx(BN_CTX_new());
  Bn scalar = secret_bn(secret.data(), secret.size());
  if (!c || !ctx || !scalar) return tl::unexpected(take_openssl_error("P-256 unavailable"));
  if (!is_valid_scalar(scalar.get(), *c)) {
    return tl::unexpected(std::string("ScalarOutOfRange"));
  }
  return point_of(scalar.get(), *c, ctx.get());
}

tl::expected<Secret, std::string> random_secret() {
  const Curve* c = curve();
  Bn range(BN_new());
  Bn scalar(BN_new());
  Secret out{};
  // Uniform in [1, n - 1]: uniform in [0, n - 2], plus one.
  if (!c || !range || !scalar || !BN_copy(range.get(), c->order) ||
      BN_sub_word(range.get(), 1) != 1 || BN_priv_rand_range(scalar.get(), range.get()) != 1 ||
      BN_add_word(scalar.get(), 1) != 1 ||
      BN_bn2binpad(scalar.get(), out.data(), static_cast<int>(out.size())) != 32) {
    return tl::unexpected(take_openssl_error("random scalar failed"));
  }
  return out;
}

tl::expected<PublicKey, std::string> uncompressed_point(std::string_view encoded) {
  const Curve* c = curve();
  BnCtx ctx(BN_CTX_new());
  if (!c || !ctx) return tl::unexpected(take_openssl_error("P-256 unavailable"));
  Point point(EC_POINT_new(c->group));
  PublicKey out{};
  if (!point ||
      EC_POINT_oct2point(c->group, point.get(),
                         reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size(),
                         ctx.get()) != 1 ||
      EC_POINT_is_at_infinity(c->group, point.get()) ||
      EC_POINT_point2oct(c->group, point.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(),
                         out.size(), ctx.get()) != out.size()) {
    return tl::unexpected(take_openssl_error("invalid point"));
  }
  return out;
}

tl::expected<std::string, std::string> sign_digest(const Secret& secret,
                                                   const Sha256Digest& digest) {
  const Curve* c = curve();
  Workspace* w = workspace();
  if (!c || !w) return tl::unexpected(take_openssl_error("P-256 unavailable"));
  BnFrame frame(w->ctx);
  BIGNUM* d = frame.take();
  BIGNUM* e = frame.take();
  BIGNUM* k = frame.take();
  BIGNUM* kinv = frame.take();
  BIGNUM* r = frame.take();
  BIGNUM* s = frame.take();
  BIGNUM* tmp = frame.take();
  BIGNUM* blind = frame.take();
  if (!blind || !BN_bin2bn(secret.data(), static_cast<int>(secret.size()), d) ||
      !BN_bin2bn(digest.data(), static_cast<int>(digest.size()), e)) {
    return tl::unexpected(take_openssl_error("allocation failed"));
  }
  BN_set_flags(d, BN_FLG_CONSTTIME);
  BN_set_flags(k, BN_FLG_CONSTTIME);
  if (!is_valid_scalar(d, *c)) return tl::unexpected(std::string("ScalarOutOfRange"));

  // The digest is 256 bits like the order, so it is taken whole and reduced once.
  if (BN_cmp(e, c->order) >= 0 && BN_sub(e, e, c->order) != 1) {
    return tl::unexpected(take_openssl_error("digest reduction failed"));
  }
  Sha256Digest reduced{};
  if (BN_bn2binpad(e, reduced.data(), static_cast<int>(reduced.size())) != 32) {
    return tl::unexpected(take_openssl_error("digest encoding failed"));
  }

  NonceState state;
  if (!seed_nonce(state, secret, reduced)) {
    return tl::unexpected(take_openssl_error("nonce derivation failed"));
  }
  for (int round = 0; round < k_max_rounds; ++round) {
    auto v = hmac(state.k, view(state.v));
    if (!v) return tl::unexpected(take_openssl_error("nonce derivation failed"));
    state.v = *v;
    if (!BN_bin2bn(state.v.data(), static_cast<int>(state.v.size()), k)) {
      return tl::unexpected(take_openssl_error("nonce conversion failed"));
    }
    if (is_valid_scalar(k, *c)) {
      if (!derive_blind(blind, state, *c)) {
        return tl::unexpected(take_openssl_error("blind derivation failed"));
      }
      // r = x(k·G) mod n; s = k^-1 (e + r·d) mod n.
      if (EC_POINT_mul(c->group, w->point, k, nullptr, nullptr, w->ctx) != 1 ||
          EC_POINT_get_affine_coordinates(c->group, w->point, tmp, nullptr, w->ctx) != 1 ||
          BN_nnmod(r, tmp, c->order, w->ctx) != 1 ||
          BN_mod_mul(tmp, k, blind, c->order, w->ctx) != 1 ||
          BN_mod_inverse(tmp, tmp, c->order, w->ctx) == nullptr ||
          BN_mod_mul(kinv, tmp, blind, c->order, w->ctx) != 1 ||
          BN_to_montgomery(tmp, r, c->order_mont, w->ctx) != 1 ||
          BN_mod_mul_montgomery(tmp, tmp, d, c->order_mont, w->ctx) != 1 ||
          BN_mod_add_quick(tmp, tmp, e, c->order) != 1 ||
          BN_to_montgomery(kinv, kinv, c->order_mont, w->ctx) != 1 ||
          BN_mod_mul_montgomery(s, kinv, tmp, c->order_mont, w->ctx) != 1) {
        return tl::unexpected(take_openssl_error("signing arithmetic failed"));
      }
      if (!BN_is_zero(r) && !BN_is_zero(s)) {
        std::array<std::uint8_t, 32> r_bytes{}, s_bytes{};
        BN_bn2binpad(r, r_bytes.data(), 32);
        BN_bn2binpad(s, s_bytes.data(), 32);
        return der::encode(der::k_sequence, der::encode_unsigned_integer(view(r_bytes)) +
                                                der::encode_unsigned_integer(view(s_bytes)));
      }
    }
    if (!reseed_nonce(state)) return tl::unexpected(take_openssl_error("nonce derivation failed"));
  }
  return tl::unexpected(std::string("NonceExhausted"));
}

}  // namespace qel::signing::ecdsa_p256
