/*
 * Implements the fake Vault by keeping keys, scripts and the request log in a State behind one
 * mutex, which the HTTP handler shares through a shared pointer. Each HTTP request becomes a
 * VaultRequest, with its token and namespace headers and its body parsed as JSON or else null.
 * State::answer logs the request, then answers in this order: a scripted reply, a 403 for a bad
 * token or namespace, then a key read, a key creation or a signing, chosen by target and method.
 * Keys live under "mount/name", and signing uses the newest version.
 */
#include "tests/support/fake_vault.h"

#include <sodium.h>

#include <deque>
#include <mutex>
#include <stdexcept>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

namespace qel::test_support {
namespace {

std::string to_base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the NUL that sodium_bin2base64 writes; dropping it leaves only the
  // text, so 3 input bytes give 4 characters.
  text.pop_back();
  return text;
}

std::optional<std::string> from_base64(std::string_view text) {
  // Decoding never yields more bytes than there are characters, so this buffer is large enough; it
  // is cut to the decoded length below.
  std::string bytes(text.size(), '\0');
  std::size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  bytes.resize(len);
  return bytes;
}

// An empty text gives an empty errors array, the body of every 404 here.
std::string errors_body(const std::string& text) {
  return nlohmann::json{{"errors", text.empty() ? nlohmann::json::array()
                                                 : nlohmann::json::array({text})}}
      .dump();
}

// One version of a key: libsodium's Ed25519 key, or an OpenSSL P-256 key.
struct KeyVersion {
  std::string ed25519_secret;  // 64 bytes: seed and public key
  std::string ed25519_public;
  // Shared, so copies of a version made when keys are stored refer to one key, freed with the last
  // copy.
  std::shared_ptr<EVP_PKEY> p256;

  // Any type other than the two signing ones yields a version with no key material; read_key lists
  // such versions without touching it.
  static KeyVersion make(const std::string& type) {
    KeyVersion version;
    if (type == "ed25519") {
      unsigned char pk[32], sk[64];
      crypto_sign_ed25519_keypair(pk, sk);
      version.ed25519_public.assign(reinterpret_cast<char*>(pk), 32);
      version.ed25519_secret.assign(reinterpret_cast<char*>(sk), 64);
    } else if (type == "ecdsa-p256") {
      version.p256.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    }
    return version;
  }

  // 65 bytes is the size of an uncompressed P-256 point; len receives the length actually written.
  std::string raw_public_key() const {
    if (p256) {
      unsigned char point[65];
      std::size_t len = 0;
      EVP_PKEY_get_octet_string_param(p256.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point,
                                      &len);
      return std::string(reinterpret_cast<char*>(point), len);
    }
    return ed25519_public;
  }

  // The public key as Vault lists it: base64 for ed25519, PEM for ecdsa-p256.
  std::string listed_public_key() const {
    if (!p256) return to_base64(ed25519_public);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PUBKEY(bio.get(), p256.get());
    char* data = nullptr;
    // The data pointer points into the BIO's buffer, so it is copied into the string before the
    // BIO is freed.
    long len = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(len));
  }
};

// Versions are kept oldest first, so version n sits at index n-1.
struct Key {
  std::string type;
  std::vector<KeyVersion> versions;
  nlohmann::json creation_request;

  bool is_signing() const { return type == "ed25519" || type == "ecdsa-p256"; }
  bool is_asymmetric() const {
    // rfind at position 0 is a prefix test: "rsa-2048" and "ecdsa-p384" count as asymmetric,
    // "aes256-gcm96" does not.
    return is_signing() || type.rfind("rsa-", 0) == 0 || type.rfind("ecdsa-", 0) == 0;
  }
};

struct Script {
  VaultReply reply;
  int remaining;  // 0: forever
};

}  // namespace

class FakeVault::State {
 public:
  explicit State(Options options) : options_(std::move(options)) {}

  const Options& options() const { return options_; }

  void add_key(const std::string& path, const std::string& type, nlohmann::json request) {
    std::lock_guard lock(mutex_);
    // Unlike create_key, this replaces a key already at the path, and with it that key's versions.
    Key key{type, {KeyVersion::make(type)}, std::move(request)};
    keys_[path] = std::move(key);
  }

  void rotate_key(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto& key = keys_.at(path);
    key.versions.push_back(KeyVersion::make(key.type));
  }

  bool has_key(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return keys_.count(path) > 0;
  }

  std::string public_key(const std::string& path, int version) const {
    std::lock_guard lock(mutex_);
    const auto& key = keys_.at(path);
    // Version 0 picks the newest, and n picks index n-1: with 3 versions, both 0 and 3 give index
    // 2, and any other number makes at throw.
    return key.versions.at(version == 0 ? key.versions.size() - 1 : version - 1).raw_public_key();
  }

  nlohmann::json creation_request(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return keys_.at(path).creation_request;
  }

  void script(const std::string& method, const std::string& target, VaultReply reply, int times) {
    std::lock_guard lock(mutex_);
    // Scripts for one call queue up in order; a forever script at the front is never taken off, so
    // scripts behind it never answer.
    scripts_[method + " " + target].push_back({std::move(reply), times});
  }

  std::vector<VaultRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  VaultReply answer(const VaultRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // Scripts come before the token check, so a scripted reply answers even calls without the
    // right token.
    if (auto scripted = take_script(request.method + " " + request.target)) return *scripted;
    // A missing token gives 403, and so does a missing or different namespace header when a
    // namespace is required; otherwise any namespace header is accepted.
    if (request.token != options_.token ||
        (options_.namespace_ && request.namespace_ != options_.namespace_)) {
      return {403, errors_body("permission denied")};
    }
    std::string_view target = request.target;
    if (target.substr(0, 4) != "/v1/") return {404, errors_body("")};
    target.remove_prefix(4);
    // The last occurrence of the operation splits the target: "transit/keys/qel" gives path
    // "transit/qel". A match with another method goes on to the next operation, then to 405.
    for (std::string_view operation : {"/keys/", "/sign/"}) {
      auto at = target.rfind(operation);
      if (at == std::string_view::npos) continue;
      std::string path = std::string(target.substr(0, at)) + "/" +
                         std::string(target.substr(at + operation.size()));
      if (operation == "/keys/" && request.method == "GET") return read_key(path);
      if (operation == "/keys/" && request.method == "POST") return create_key(path, request.body);
      if (operation == "/sign/" && request.method == "POST") return sign(path, request.body);
    }
    return {405, errors_body("unsupported operation")};
  }

 private:
  std::optional<VaultReply> take_script(const std::string& call) {
    auto found = scripts_.find(call);
    // With no script, or with every counted script used up, the call gets the normal handling.
    if (found == scripts_.end() || found->second.empty()) return std::nullopt;
    Script& next = found->second.front();
    VaultReply reply = next.reply;
    // Only counted scripts count down: with times 2, the first call leaves 1 and the second
    // reaches 0 and pops the script. The reply is copied first, because popping destroys it.
    if (next.remaining > 0 && --next.remaining == 0) found->second.pop_front();
    return reply;
  }

  // Called from answer with mutex_ already held, as are create_key and sign.
  VaultReply read_key(const std::string& path) const {
    auto found = keys_.find(path);
    if (found == keys_.end()) return {404, errors_body("")};
    const Key& key = found->second;
    nlohmann::json versions = nlohmann::json::object();
    for (std::size_t i = 0; i < key.versions.size(); ++i) {
      std::string number = std::to_string(i + 1);
      if (key.is_signing()) {
        versions[number] = {{"name", key.type == "ed25519" ? "ed25519" : "P-256"},
                            {"public_key", key.versions[i].listed_public_key()},
                            {"creation_time", "2024-01-01T00:00:00Z"}};
      } else if (key.is_asymmetric()) {
        // Listed like Vault lists them; the fake holds no such key to sign with.
        versions[number] = {{"name", key.type},
                            {"public_key", "-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n"},
                            {"creation_time", "2024-01-01T00:00:00Z"}};
      } else {
        versions[number] = 1704067200;
      }
    }
    // latest_version is the version count, and the name is the text after the last slash, so
    // "transit/qel" gives "qel".
    nlohmann::json data = {{"type", key.type},
                           {"keys", versions},
                           {"latest_version", key.versions.size()},
                           {"name", path.substr(path.rfind('/') + 1)}};
    return {200, nlohmann::json{{"data", data}}.dump()};
  }

  VaultReply create_key(const std::string& path, const nlohmann::json& body) {
    // A body without a string type, a null body included, creates an aes256-gcm96 key.
    std::string type = body.is_object() && body.contains("type") && body["type"].is_string()
                           ? body["type"].get<std::string>()
                           : "aes256-gcm96";
    // An existing key is kept and still answered with 204, so its creation request stays the first
    // call's body.
    if (keys_.count(path) == 0) keys_[path] = Key{type, {KeyVersion::make(type)}, body};
    return {204, ""};
  }

  VaultReply sign(const std::string& path, const nlohmann::json& body) const {
    auto found = keys_.find(path);
    if (found == keys_.end()) return {400, errors_body("signing key not found")};
    const Key& key = found->second;
    if (!key.is_signing()) {
      return {400, errors_body("key type " + key.type + " does not support signing")};
    }
    std::optional<std::string> input;
    if (body.is_object() && body.contains("input") && body["input"].is_string()) {
      input = from_base64(body["input"].get<std::string>());
    }
    if (!input) return {400, errors_body("unable to decode input as base64")};
    // The body is an object here; a field of the wrong JSON type makes value throw, and the
    // handler answers that with 400.
    bool prehashed = body.value("prehashed", false);
    std::string hash = body.value("hash_algorithm", std::string("sha2-256"));
    std::string marshaling = body.value("marshaling_algorithm", std::string("asn1"));
    if (marshaling != "asn1") return {400, errors_body("unsupported marshaling algorithm")};
    // A pre-hashed input must be a digest of the named hash that suits the key.
    if (prehashed && key.type == "ed25519" && (hash != "sha2-512" || input->size() != 64)) {
      return {400, errors_body("ed25519 pre-hashed input must be a sha2-512 digest")};
    }
    if (prehashed && key.type == "ecdsa-p256" && (hash != "sha2-256" || input->size() != 32)) {
      return {400, errors_body("pre-hashed input must be a sha2-256 digest")};
    }
    // The newest version signs, and its number leads the text: after one rotation it reads
    // "vault:v2:" and then base64.
    const KeyVersion& version = key.versions.back();
    std::string signature = key.type == "ed25519" ? sign_ed25519(version, *input, prehashed)
                                                  : sign_p256(version, *input, prehashed);
    std::string text =
        "vault:v" + std::to_string(key.versions.size()) + ":" + to_base64(signature);
    return {200, nlohmann::json{{"data", {{"signature", text},
                                          {"key_version", key.versions.size()}}}}
                     .dump()};
  }

  static std::string sign_ed25519(const KeyVersion& version, const std::string& input,
                                  bool prehashed) {
    unsigned char signature[64];
    const auto* sk = reinterpret_cast<const unsigned char*>(version.ed25519_secret.data());
    if (prehashed) {
      crypto_sign_ed25519ph_state state;
      crypto_sign_ed25519ph_init(&state);
      crypto_sign_ed25519ph_update(&state, reinterpret_cast<const unsigned char*>(input.data()),
                                   input.size());
      crypto_sign_ed25519ph_final_create(&state, signature, nullptr, sk);
    } else {
      crypto_sign_ed25519_detached(signature, nullptr,
                                   reinterpret_cast<const unsigned char*>(input.data()),
                                   input.size(), sk);
    }
    return std::string(reinterpret_cast<char*>(signature), 64);
  }

  static std::string sign_p256(const KeyVersion& version, const std::string& input,
                               bool prehashed) {
    // Pre-hashed input is used as the digest itself (sign has checked its 32 bytes); other input
    // is hashed with SHA-256 here.
    unsigned char digest[SHA256_DIGEST_LENGTH] = {};
    if (prehashed) {
      std::copy_n(input.begin(), sizeof digest, digest);
    } else {
      SHA256(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
    }
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new(version.p256.get(), nullptr), EVP_PKEY_CTX_free);
    // This buffer is room for a DER-encoded P-256 signature, which takes at most 72 bytes; len is
    // set to the size written.
    unsigned char signature[80];
    std::size_t len = sizeof signature;
    EVP_PKEY_sign_init(ctx.get());
    // For an EC key this signs the 32 bytes as a digest and writes ASN.1 DER, the only marshaling
    // sign accepts.
    EVP_PKEY_sign(ctx.get(), signature, &len, digest, sizeof digest);
    return std::string(reinterpret_cast<char*>(signature), len);
  }

  Options options_;
  mutable std::mutex mutex_;
  std::map<std::string, Key> keys_;  // "mount/name"
  // Keyed by "METHOD target", e.g. "POST /v1/transit/sign/qel", each holding a queue of scripts in
  // the order they were added.
  std::map<std::string, std::deque<Script>> scripts_;
  std::vector<VaultRequest> requests_;
};

FakeVault::FakeVault() : FakeVault(Options{}) {}

FakeVault::FakeVault(Options options) : state_(std::make_shared<State>(std::move(options))) {
  // Key generation needs libsodium started; sodium_init returns 1 when it has already run, so
  // several fakes in one process pass this check.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  server_ = std::make_unique<HttpTestServer>([state = state_](const HttpRequest& http) {
    VaultRequest request;
    request.method = http.method;
    request.target = http.target;
    request.token = http.header("X-Vault-Token");
    request.namespace_ = http.header("X-Vault-Namespace");
    // Parsing without exceptions turns a malformed or empty body into a discarded value, which is
    // stored as null.
    request.body = nlohmann::json::parse(http.body, nullptr, false);
    if (request.body.is_discarded()) request.body = nullptr;
    try {
      VaultReply reply = state->answer(request);
      return HttpReply{
          .status = reply.status, .body = reply.body, .raw = reply.unended_head};
    } catch (const std::exception& error) {
      // A body of the wrong shape (a number where a text belongs) is the caller's fault.
      return HttpReply{400, errors_body(error.what())};
    }
  });
}

FakeVault::~FakeVault() = default;

std::string FakeVault::address() const { return server_->address(); }

int FakeVault::port() const { return server_->port(); }

const FakeVault::Options& FakeVault::options() const { return state_->options(); }

void FakeVault::add_key(const std::string& mount, const std::string& name,
                        const std::string& type) {
  // Keys added here record a null creation request.
  state_->add_key(mount + "/" + name, type, nullptr);
}

void FakeVault::rotate_key(const std::string& mount, const std::string& name) {
  state_->rotate_key(mount + "/" + name);
}

bool FakeVault::has_key(const std::string& mount, const std::string& name) const {
  return state_->has_key(mount + "/" + name);
}

std::string FakeVault::public_key(const std::string& mount, const std::string& name,
                                  int version) const {
  return state_->public_key(mount + "/" + name, version);
}

nlohmann::json FakeVault::creation_request(const std::string& mount,
                                           const std::string& name) const {
  return state_->creation_request(mount + "/" + name);
}

void FakeVault::script(const std::string& method, const std::string& target, VaultReply reply,
                       int times) {
  state_->script(method, target, std::move(reply), times);
}

std::vector<VaultRequest> FakeVault::requests() const { return state_->requests(); }

}  // namespace qel::test_support
