/*
 * Checks VaultTransit, a signer backed by a transit mount, against FakeVault, a local fake server
 * that records each request and can be scripted to give set replies. new_ builds the client
 * settings, reads the key, creates it when the read fails, reads it again and checks its type
 * against the algorithm. sign, sign_payload, sign_request and sign_prepared_transaction then post
 * sign calls whose body depends on the scheme. Faults inside the client return
 * SigningError::internal and log one error record, while misuse a caller can correct returns
 * key_invalid.
 */
#include "signing/src/vault_transit.h"

#include <thread>

#include <gtest/gtest.h>

#include "codecs/src/base64.h"
#include "protos/src/codec.h"
#include "protos/src/verify.h"
#include "sdk/api.pb.h"
#include "signing/src/digest.h"
#include "signing/tests/log_capture.h"
#include "tests/support/fake_vault.h"

namespace qel::signing {
namespace {

using nlohmann::json;
using sdk::transaction::TransactionRequestPayload;
using test_support::FakeVault;
using test_support::VaultReply;

// The default key name that connect uses.
constexpr std::string_view k_key = "qel";

TransactionRequestPayload payload() {
  TransactionRequestPayload request;
  request.set_nonce(42);
  request.set_timestamp(1700000000000000);
  request.set_context_id("ctx");
  return request;
}

class VaultTransitTest : public ::testing::Test {
 protected:
  // Connects to the fixture's fake server with its token and no namespace. An empty mount selects
  // the default mount, "transit".
  Result<VaultTransit> connect(std::optional<Algorithm> algorithm,
                               std::optional<std::string> mount = std::nullopt,
                               std::string key_name = std::string(k_key)) {
    return VaultTransit::new_(vault_.address(), vault_.options().token, std::nullopt,
                              std::move(mount), std::move(key_name), algorithm);
  }
  // The calls since the last look.
  std::vector<test_support::VaultRequest> new_requests() {
    auto all = vault_.requests();
    // The cast gives the signed type that iterator arithmetic expects.
    std::vector<test_support::VaultRequest> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  FakeVault vault_;
  std::size_t seen_ = 0;
};

// With no algorithm given, new_ picks ED25519 and the default mount. The key is missing, so new_
// reads it, creates it and reads it again.
TEST_F(VaultTransitTest, CreatesAMissingKeyAndReadsItBack) {
  auto signer = connect(std::nullopt);
  ASSERT_TRUE(signer.has_value());
  EXPECT_EQ(signer->algorithm(), Signature::ED25519);
  EXPECT_EQ(signer->mount(), "transit");
  EXPECT_EQ(signer->public_key(), vault_.public_key("transit", "qel"));
  // The creation body asks for an ed25519 key that is not exportable, has no plaintext backup and
  // uses no convergent encryption.
  EXPECT_EQ(vault_.creation_request("transit", "qel"),
            json({{"convergent_encryption", false},
                  {"exportable", false},
                  {"allow_plaintext_backup", false},
                  {"type", "ed25519"}}));
  auto calls = new_requests();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].method + " " + calls[0].target, "GET /v1/transit/keys/qel");
  EXPECT_EQ(calls[1].method + " " + calls[1].target, "POST /v1/transit/keys/qel");
  EXPECT_EQ(calls[2].method + " " + calls[2].target, "GET /v1/transit/keys/qel");
  for (const auto& call : calls) {
    // Every call carries the fake's token and no namespace.
    EXPECT_EQ(call.token, "test-token");
    EXPECT_EQ(call.namespace_, std::nullopt);
  }
}

TEST_F(VaultTransitTest, SignsRequestsThatVerifyForEveryScheme) {
  struct Case {
    Algorithm algorithm;
    std::string type;
    // The sign-data body for the encoded payload.
    std::function<json(const std::string&)> body;
  };
  // ED25519 sends the encoded payload itself. P256_SHA256_ASN1 sends its SHA-256 digest, marked
  // prehashed, with asn1 marshaling. ED25519_PH_SHA_512 sends the SHA-512 digest, marked
  // prehashed, with no marshaling field.
  const Case cases[] = {
      {Signature::ED25519, "ed25519",
       [](const std::string& bytes) { return json{{"input", encode_base64(bytes)}}; }},
      {Signature::P256_SHA256_ASN1, "ecdsa-p256",
       [](const std::string& bytes) {
         auto digest = *sha256(bytes);
         return json{{"hash_algorithm", "sha2-256"},
                     {"input", encode_base64(std::string(digest.begin(), digest.end()))},
                     {"marshaling_algorithm", "asn1"},
                     {"prehashed", true}};
       }},
      {Signature::ED25519_PH_SHA_512, "ed25519",
       [](const std::string& bytes) {
         auto digest = *sha512(bytes);
         return json{{"hash_algorithm", "sha2-512"},
                     {"input", encode_base64(std::string(digest.begin(), digest.end()))},
                     {"prehashed", true}};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(algorithm_name(c.algorithm));
    // A distinct key name per scheme lets the keys live side by side in one fake server.
    std::string name = "key-" + algorithm_name(c.algorithm);
    vault_.add_key("transit", name, c.type);
    auto signer = connect(c.algorithm, std::nullopt, name);
    ASSERT_TRUE(signer.has_value());
    EXPECT_EQ(signer->public_key(), vault_.public_key("transit", name));
    // Discards the construction calls so that only the sign call is counted next.
    new_requests();

    auto signed_request = signer->sign_request(payload());
    ASSERT_TRUE(signed_request.has_value());
    auto calls = new_requests();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, "/v1/transit/sign/" + name);
    // The whole body is compared, so any extra field would fail the check.
    EXPECT_EQ(calls[0].body, c.body(protos::encode(payload())));

    auto envelope = to_request_envelope(std::move(*signed_request));
    EXPECT_EQ(envelope.signature().algorithm(), c.algorithm);
    // Verification uses the public key carried in the signature record.
    EXPECT_TRUE(protos::verify(envelope.signature(), envelope.payload()).has_value());
  }
}

TEST_F(VaultTransitTest, SendsTheNamespaceOnEveryCall) {
  // This fake server requires the "team" namespace on its requests.
  FakeVault vault(FakeVault::Options{"token", "team"});
  auto signer = VaultTransit::new_(vault.address(), "token", "team", "secret/transit",
                                   std::string(k_key), Signature::ED25519);
  ASSERT_TRUE(signer.has_value());
  ASSERT_TRUE(signer->sign("payload").has_value());
  // The key is created under the nested mount path.
  EXPECT_TRUE(vault.has_key("secret/transit", "qel"));
  for (const auto& call : vault.requests()) {
    SCOPED_TRACE(call.target);
    // 19 is the length of "/v1/secret/transit/".
    EXPECT_EQ(call.target.substr(0, 19), "/v1/secret/transit/");
    EXPECT_EQ(call.namespace_, "team");
  }

  LogCapture log;
  // Without the namespace the server refuses. Only the failed creation is logged, after the
  // refused read.
  auto without = VaultTransit::new_(vault.address(), "token", std::nullopt, "secret/transit",
                                    std::string(k_key), Signature::ED25519);
  EXPECT_EQ(without.error(), SigningError::internal());
  EXPECT_EQ(log.errors(), std::vector<std::string>{"VaultTransit::new: creating key: Api { "
                                                   "status: 403, errors: [\"permission denied\"] "
                                                   "}"});
}

TEST_F(VaultTransitTest, ARefusedReadStillTriesToCreate) {
  LogCapture log;
  auto signer = VaultTransit::new_(vault_.address(), "wrong-token", std::nullopt, std::nullopt,
                                   std::string(k_key), std::nullopt);
  EXPECT_EQ(signer.error(), SigningError::internal());
  auto calls = new_requests();
  // A refused read is followed by a creation attempt, and after that fails there is no second
  // read.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].method, "POST");
  EXPECT_EQ(log.errors(), std::vector<std::string>{"VaultTransit::new: creating key: Api { "
                                                   "status: 403, errors: [\"permission denied\"] "
                                                   "}"});
}

// Two rotations leave three versions, and the signer must pick version 3.
TEST_F(VaultTransitTest, UsesTheNewestVersionAndAcceptsItsSignatures) {
  vault_.add_key("transit", "qel", "ed25519");
  vault_.rotate_key("transit", "qel");
  vault_.rotate_key("transit", "qel");
  auto signer = connect(Signature::ED25519);
  ASSERT_TRUE(signer.has_value());
  EXPECT_EQ(signer->public_key(), vault_.public_key("transit", "qel", 3));
  EXPECT_NE(signer->public_key(), vault_.public_key("transit", "qel", 1));
  // Vault marks these signatures "vault:v3:".
  auto signature = signer->sign_payload("payload");
  ASSERT_TRUE(signature.has_value());
  // Verifying with the signer's key shows the v3 signature prefix was handled.
  EXPECT_TRUE(protos::verify(*signature, "payload").has_value());
}

TEST_F(VaultTransitTest, RefusesAKeyOfTheWrongType) {
  struct Case {
    std::string type;
    Algorithm algorithm;
    std::string text;
  };
  // A type mismatch is a key_invalid error naming the key, its type and the algorithm, and it is
  // never internal.
  const Case cases[] = {
      {"ecdsa-p256", Signature::ED25519,
       "the Vault key \"qel\" is of type ecdsa-p256, which cannot sign ED25519"},
      {"ecdsa-p256", Signature::ED25519_PH_SHA_512,
       "the Vault key \"qel\" is of type ecdsa-p256, which cannot sign ED25519_PH_SHA_512"},
      {"ed25519", Signature::P256_SHA256_ASN1,
       "the Vault key \"qel\" is of type ed25519, which cannot sign P256_SHA256_ASN1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    vault_.add_key("transit", "qel", c.type);
    auto signer = connect(c.algorithm);
    ASSERT_FALSE(signer.has_value());
    EXPECT_EQ(signer.error(), SigningError::key_invalid(c.text));
    EXPECT_EQ(signer.error().to_string(), "key invalid: " + c.text);
  }
}

TEST_F(VaultTransitTest, ConstructionFaults) {
  struct Case {
    std::string name;
    std::function<void(FakeVault&)> script;
    std::string record;
  };
  // Each case scripts one fault in a fresh fake server. When a read fails, only the read after
  // creation is logged, because a failed first read only leads to creation.
  const Case cases[] = {
      {"unsupported key type", [](FakeVault& v) { v.add_key("transit", "qel", "rsa-2048"); },
       "extract_public_key: \"unsupported key type\""},
      {"symmetric key", [](FakeVault& v) { v.add_key("transit", "qel", "aes256-gcm96"); },
       "extract_public_key: \"unexpected key data type\""},
      {"unreadable key answers",
       [](FakeVault& v) { v.script("GET", "/v1/transit/keys/qel", VaultReply{200, "not json"}); },
       "VaultTransit::new: reading key after creation: Response { status: 200, message: \"the "
       "answer is not JSON\" }"},
      {"answer without data",
       [](FakeVault& v) { v.script("GET", "/v1/transit/keys/qel", VaultReply{200, "{}"}); },
       "VaultTransit::new: reading key after creation: Response { status: 200, message: \"the "
       "answer has no data\" }"},
      {"oversized answer",
       [](FakeVault& v) {
         // One byte over the 1 MiB bound, which is 1048577 bytes.
         v.script("GET", "/v1/transit/keys/qel", VaultReply{200, std::string((1 << 20) + 1, ' ')});
       },
       "VaultTransit::new: reading key after creation: Response { status: 200, message: "
       "\"response body larger than the 1 MiB bound\" }"},
      {"creation refused",
       [](FakeVault& v) {
         v.script("POST", "/v1/transit/keys/qel",
                  VaultReply{400, R"({"errors":["invalid key type"]})"});
       },
       "VaultTransit::new: creating key: Api { status: 400, errors: [\"invalid key type\"] }"},
      {"creation answered by a head cut short",
       [](FakeVault& v) {
         // The reply ends partway through the header block, so the transport reports a partial
         // transfer.
         v.script("POST", "/v1/transit/keys/qel",
                  VaultReply{.unended_head = "HTTP/1.1 204 No Content\r\n"});
       },
       "VaultTransit::new: creating key: Transport(\"Transferred a partial file\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeVault vault;
    c.script(vault);
    LogCapture log;
    // "test-token" is the token the fake server accepts by default.
    auto signer = VaultTransit::new_(vault.address(), "test-token", std::nullopt, std::nullopt,
                                     std::string(k_key), std::nullopt);
    ASSERT_FALSE(signer.has_value());
    EXPECT_EQ(signer.error(), SigningError::internal());
    EXPECT_EQ(log.errors(), std::vector<std::string>{c.record});
  }
}

TEST_F(VaultTransitTest, SettingsAndConnectionFaults) {
  LogCapture log;
  EXPECT_EQ(VaultTransit::new_("vault", "t", std::nullopt, std::nullopt, "qel", std::nullopt)
                .error(),
            SigningError::internal());
  EXPECT_EQ(log.errors(), std::vector<std::string>{
                              "VaultTransit::new: building client settings: Settings(\"invalid "
                              "Vault address \\\"vault\\\"\")"});
  log.clear();
  // A key name of exactly ".." is refused as a Path error when the request path is built.
  EXPECT_EQ(connect(std::nullopt, std::nullopt, "..").error(), SigningError::internal());
  EXPECT_EQ(log.errors(), std::vector<std::string>{"VaultTransit::new: creating key: Path(\"path "
                                                   "segment \\\"..\\\" is not allowed\")"});

  std::string closed;
  {
    // The server is destroyed when the block ends, so its address no longer accepts connections.
    FakeVault gone;
    closed = gone.address();
  }
  log.clear();
  EXPECT_EQ(VaultTransit::new_(closed, "t", std::nullopt, std::nullopt, "qel", std::nullopt)
                .error(),
            SigningError::internal());
  ASSERT_EQ(log.errors().size(), 1u);
  // The transport's own text carries timings; its start is fixed.
  EXPECT_EQ(log.errors()[0].substr(0, 64),
            "VaultTransit::new: creating key: Transport(\"Couldn't connect to ");
}

TEST_F(VaultTransitTest, KeyNamesStayInsideTheTransitPath) {
  // The slashes are percent-encoded into a single path segment, so every call stays under the
  // transit keys path.
  auto signer = connect(std::nullopt, std::nullopt, "../../sys/seal");
  ASSERT_TRUE(signer.has_value());
  for (const auto& call : new_requests()) {
    EXPECT_EQ(call.target, "/v1/transit/keys/..%2F..%2Fsys%2Fseal");
  }
}

TEST_F(VaultTransitTest, SigningFaults) {
  vault_.add_key("transit", "ed", "ed25519");
  vault_.add_key("transit", "p256", "ecdsa-p256");
  auto ed = connect(Signature::ED25519, std::nullopt, "ed");
  auto p256 = connect(Signature::P256_SHA256_ASN1, std::nullopt, "p256");
  ASSERT_TRUE(ed && p256);
  // A SHA-256 transaction that matches the P-256 signer.
  auto prepared = PreparedTransaction::new_("payload", Signature::P256_SHA256_ASN1).value();
  auto sign_ed = [&] { return ed->sign("payload"); };
  auto sign_p256 = [&] { return p256->sign_prepared_transaction(prepared); };

  struct Case {
    std::string name;
    VaultReply reply;
    std::optional<std::string> detail;  // of the one record; none when no record is written
  };
  // A failed request or an unusable answer logs its detail from both signing paths. A signature
  // string that does not decode returns internal with no record at all.
  const Case cases[] = {
      {"refused", {403, R"({"errors":["permission denied"]})"},
       "Api { status: 403, errors: [\"permission denied\"] }"},
      {"not JSON", {200, "<html>"},
       "Response { status: 200, message: \"the answer is not JSON\" }"},
      {"no signature", {200, R"({"data":{}})"},
       "Response { status: 200, message: \"the answer has no signature\" }"},
      {"signature not base64", {200, R"({"data":{"signature":"vault:v1:***"}})"}, std::nullopt},
      {"short signature", {200, R"({"data":{"signature":"vault:v"}})"}, std::nullopt},
      {"no version", {200, R"({"data":{"signature":"AQID"}})"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The count of 1 makes each scripted reply answer a single call, so each case's replies are
    // used only in that case.
    vault_.script("POST", "/v1/transit/sign/ed", c.reply, 1);
    vault_.script("POST", "/v1/transit/sign/p256", c.reply, 1);
    LogCapture log;
    EXPECT_EQ(sign_ed().error(), SigningError::internal());
    EXPECT_EQ(sign_p256().error(), SigningError::internal());
    std::vector<std::string> expected;
    if (c.detail) {
      expected = {"VaultTransit::sign: signing payload: " + *c.detail,
                  "VaultTransit::sign_prepared: signing digest via Vault: " + *c.detail};
    }
    EXPECT_EQ(log.errors(), expected);
  }
  // A later key version's prefix is accepted as it is.
  vault_.script("POST", "/v1/transit/sign/ed", {200, R"({"data":{"signature":"vault:v7:AQID"}})"},
                1);
  // The version number is not checked; the base64 part decodes to bytes 1, 2 and 3.
  EXPECT_EQ(sign_ed().value(), "\x01\x02\x03");
}

TEST_F(VaultTransitTest, RefusalsNeverCallVault) {
  vault_.add_key("transit", "ed", "ed25519");
  vault_.add_key("transit", "p256", "ecdsa-p256");
  auto ed = connect(Signature::ED25519, std::nullopt, "ed");
  auto ph = connect(Signature::ED25519_PH_SHA_512, std::nullopt, "ed");
  auto p256 = connect(Signature::P256_SHA256_ASN1, std::nullopt, "p256");
  ASSERT_TRUE(ed && ph && p256);
  new_requests();
  auto sha256 = PreparedTransaction::new_("payload", Signature::P256_SHA256_ASN1).value();
  auto sha512 = PreparedTransaction::new_("payload", Signature::ED25519_PH_SHA_512).value();

  // A prehash signer refuses plain signing, and a plain Ed25519 signer refuses digests.
  EXPECT_EQ(ph->sign("payload").error(),
            SigningError::key_invalid("Ed25519Ph keys must use sign_prepared_transaction"));
  EXPECT_EQ(ed->sign_prepared_transaction(sha256).error(),
            SigningError::key_invalid("plain Ed25519 does not support digest signing"));
  LogCapture log;
  // A digest type that does not match the signer's scheme returns internal and logs one record per
  // call.
  EXPECT_EQ(p256->sign_prepared_transaction(sha512).error(), SigningError::internal());
  EXPECT_EQ(ph->sign_prepared_transaction(sha256).error(), SigningError::internal());
  EXPECT_EQ(log.errors(),
            std::vector<std::string>(
                2, "VaultTransit: \"algorithm and digest type mismatch or unsupported\""));
  // Each refusal happens before any request is sent.
  EXPECT_TRUE(new_requests().empty());
}

TEST_F(VaultTransitTest, WritesDebugRecordsOfPayloadAndSignature) {
  vault_.add_key("transit", "ed", "ed25519");
  vault_.add_key("transit", "p256", "ecdsa-p256");
  auto ed = connect(Signature::ED25519, std::nullopt, "ed");
  auto p256 = connect(Signature::P256_SHA256_ASN1, std::nullopt, "p256");
  ASSERT_TRUE(ed && p256);
  // Scripted without a count, this reply answers both ed sign calls below.
  vault_.script("POST", "/v1/transit/sign/ed", {200, R"({"data":{"signature":"vault:v1:CQo="}})"});
  LogCapture log;
  ASSERT_TRUE(ed->sign(std::string("\x01\xff", 2)).has_value());
  ASSERT_TRUE(ed->sign("").has_value());
  ASSERT_TRUE(p256->sign_prepared_transaction(
      PreparedTransaction::new_("x", Signature::P256_SHA256_ASN1).value()));
  using Record = LogCapture::Record;
  auto debug = [](std::string text) {
    // Records from this code go to the "qel_signing::vault" logger at debug level.
    return Record{"qel_signing::vault", spdlog::level::debug, std::move(text)};
  };
  // Payloads and decoded signatures are logged as lists of decimal byte values, with [] for an
  // empty payload. The digest path logs only that it is sending, not the digest itself.
  EXPECT_EQ(log.records(), (std::vector<Record>{
                               debug("VaultTransit::sign: signing payload: [1, 255]"),
                               debug("VaultTransit::sign: decoded signature: [9, 10]"),
                               debug("VaultTransit::sign: signing payload: []"),
                               debug("VaultTransit::sign: decoded signature: [9, 10]"),
                               debug("VaultTransit::sign_prepared: sending digest to Vault"),
                           }));
}

TEST_F(VaultTransitTest, ServesSeveralThreadsAtOnce) {
  vault_.add_key("transit", "p256", "ecdsa-p256");
  auto signer = connect(Signature::P256_SHA256_ASN1, std::nullopt, "p256");
  ASSERT_TRUE(signer.has_value());
  std::vector<int> verified(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < verified.size(); ++t) {
    // Every thread uses the same VaultTransit through the captured reference, and t is copied so
    // each thread counts into its own slot.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        auto signed_request = signer->sign_request(payload());
        if (signed_request &&
            protos::verify(signed_request->signature, signed_request->payload).has_value()) {
          ++verified[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Every one of the 40 concurrent signatures must verify.
  EXPECT_EQ(verified, std::vector<int>(4, 10));
}

}  // namespace
}  // namespace qel::signing
