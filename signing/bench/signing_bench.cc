// Signing throughput per scheme: each wrapper next to the raw library call it wraps, over the
// same 128-byte payload (about the size of an encoded transfer request).

#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sodium.h>

#include "signing/src/ed25519.h"
#include "signing/src/p256.h"

namespace qel::signing {
namespace {

// The one payload every benchmark signs: 128 identical bytes, so each wrapper and its raw call
// sign the same input.
const std::string k_payload(128, '\x5a');

void BM_Ed25519_Wrapper(benchmark::State& state) {
  // The key is made once, before the timed loop, so only signing counts toward the measured time.
  auto key = Ed25519::new_key_pair(std::nullopt).value();
  // DoNotOptimize keeps the returned signature observable, so the compiler cannot drop the call as
  // unused.
  for (auto _ : state) benchmark::DoNotOptimize(key.sign(k_payload));
}
BENCHMARK(BM_Ed25519_Wrapper);

void BM_Ed25519_Raw(benchmark::State& state) {
  // libsodium's Ed25519 sizes: a 32-byte public key, a 64-byte secret key and a 64-byte signature.
  unsigned char public_key[32], secret_key[64], signature[64];
  crypto_sign_ed25519_keypair(public_key, secret_key);
  for (auto _ : state) {
    // Detached signing writes only the signature; the null length pointer skips reporting its
    // size, which is always 64.
    crypto_sign_ed25519_detached(signature, nullptr,
                                 reinterpret_cast<const unsigned char*>(k_payload.data()),
                                 k_payload.size(), secret_key);
    benchmark::DoNotOptimize(signature);
  }
}
BENCHMARK(BM_Ed25519_Raw);

void BM_Ed25519ph_Wrapper(benchmark::State& state) {
  auto key = Ed25519::new_key_pair_ph(std::nullopt).value();
  // The transaction is prepared once, outside the timed loop, like the key, so each iteration
  // times only the signing.
  auto prepared = PreparedTransaction::new_(k_payload, Signature::ED25519_PH_SHA_512).value();
  for (auto _ : state) benchmark::DoNotOptimize(key.sign_prepared_transaction(prepared));
}
BENCHMARK(BM_Ed25519ph_Wrapper);

void BM_Ed25519ph_Raw(benchmark::State& state) {
  unsigned char public_key[32], secret_key[64], signature[64];
  crypto_sign_ed25519_keypair(public_key, secret_key);
  auto prepared = PreparedTransaction::new_(k_payload, Signature::ED25519_PH_SHA_512).value();
  for (auto _ : state) {
    // A fresh prehash state each iteration, so every signature covers exactly the prepared digest
    // bytes fed below.
    crypto_sign_ed25519ph_state ph;
    crypto_sign_ed25519ph_init(&ph);
    crypto_sign_ed25519ph_update(&ph, prepared.digest().data(), prepared.digest().size());
    crypto_sign_ed25519ph_final_create(&ph, signature, nullptr, secret_key);
    benchmark::DoNotOptimize(signature);
  }
}
BENCHMARK(BM_Ed25519ph_Raw);

void BM_P256_Wrapper(benchmark::State& state) {
  auto key = P256::new_key_pair(std::nullopt).value();
  for (auto _ : state) benchmark::DoNotOptimize(key.sign(k_payload));
}
BENCHMARK(BM_P256_Wrapper);

// OpenSSL's own ECDSA over SHA-256 (with its random nonce): the primitive the P-256 key wraps,
// with the deterministic nonce as the difference.
void BM_P256_Raw(benchmark::State& state) {
  // The key pair is generated once, and the unique_ptr with EVP_PKEY_free releases it when the
  // function returns.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_MD* sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  // Room for a DER-encoded P-256 ECDSA signature, which takes at most 72 bytes.
  unsigned char signature[80];
  for (auto _ : state) {
    // Set again each round because EVP_DigestSign overwrites it with the length it wrote.
    std::size_t len = sizeof signature;
    // Reset and re-initialised per iteration, so the digest setup is timed along with each
    // signature.
    EVP_MD_CTX_reset(ctx.get());
    EVP_DigestSignInit(ctx.get(), nullptr, sha256, nullptr, pkey.get());
    EVP_DigestSign(ctx.get(), signature, &len,
                   reinterpret_cast<const unsigned char*>(k_payload.data()), k_payload.size());
    benchmark::DoNotOptimize(signature);
  }
  // The fetched digest has no owning pointer, so it is freed here by hand.
  EVP_MD_free(sha256);
}
BENCHMARK(BM_P256_Raw);

}  // namespace
}  // namespace qel::signing

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
