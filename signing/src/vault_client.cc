/*
 * Builds checked Vault connection settings and sends JSON GET and POST requests to Vault's /v1/
 * API over libcurl. build_vault_client_settings validates the address, token and namespace and
 * reads the TLS options from the environment. VaultClient::create checks the certificate files and
 * that a handle can be made. Each call then borrows an easy handle from a Pool that all copies
 * share, sets every option for that request, performs it and hands the handle back.
 * read_vault_answer then turns the status and body into JSON or a VaultError.
 */
#include "signing/src/vault_client.h"

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "codecs/src/input_bounds.h"
#include "codecs/src/debug_escape.h"
#include "curl_support/src/curl_support.h"
#include "signing/src/vault_answer.h"

namespace qel::signing {
namespace {

// Vault's answers are small; a larger one is refused rather than buffered.
constexpr long k_connect_timeout_ms = 30'000;
// A transfer that moves less than one byte a second for a minute is abandoned.
constexpr long k_low_speed_seconds = 60;

// Leaves status at 0 and errors empty; callers that need a status set it afterwards.
VaultError error_of(VaultError::Kind kind, std::string message) {
  VaultError error;
  error.kind = kind;
  error.message = std::move(message);
  return error;
}

// Flags bytes below 0x20 and DEL only; bytes of 0x80 and above pass, so UTF-8 text is accepted.
bool has_control_character(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// A variable that is set but empty counts as unset, so VAULT_SKIP_VERIFY="" keeps verification on.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The spellings of a boolean that Vault's own tools accept.
std::optional<bool> parse_bool(std::string_view text) {
  // Matching is exact: "yes" or " true" give nullopt, which build_vault_client_settings reports as
  // a Settings error.
  for (std::string_view yes : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

// An absolute http(s) URL with a host.
bool is_http_url(const CurlLibrary& curl, const std::string& address) {
  CurlUrl url = parse_url(curl, address);
  if (!url) return false;
  // Comparing an empty optional with "http" is false, so a URL without a scheme is refused.
  const std::optional<std::string> scheme = read_url_part(curl, url.get(), CURLUPART_SCHEME);
  const std::optional<std::string> host = read_url_part(curl, url.get(), CURLUPART_HOST);
  return (scheme == "http" || scheme == "https") && host && !host->empty();
}

// libcurl, or the Client error that says why it cannot be loaded.
tl::expected<const CurlLibrary*, VaultError> load_curl() {
  // A load failure's text becomes the message of a Client error.
  auto curl = curl_library();
  if (!curl) return tl::unexpected(error_of(VaultError::Kind::Client, curl.error()));
  return *curl;
}

}  // namespace

// Each text is escaped by qel::debug_string; for example an Api error with status 403 and one text
// gives Api { status: 403, errors: ["permission denied"] }.
std::string VaultError::debug_string() const {
  switch (kind) {
    case Kind::Settings:
      return "Settings(" + qel::debug_string(message) + ")";
    case Kind::Client:
      return "Client(" + qel::debug_string(message) + ")";
    case Kind::Path:
      return "Path(" + qel::debug_string(message) + ")";
    case Kind::Transport:
      return "Transport(" + qel::debug_string(message) + ")";
    case Kind::Api: {
      std::string list;
      for (const auto& text : errors) {
        list += (list.empty() ? "" : ", ") + qel::debug_string(text);
      }
      return fmt::format("Api {{ status: {}, errors: [{}] }}", status, list);
    }
    case Kind::Response:
      return fmt::format("Response {{ status: {}, message: {} }}", status,
                         qel::debug_string(message));
  }
  // Reached only for a kind value outside the declared enumerators.
  return "Transport(" + qel::debug_string(message) + ")";
}

tl::expected<VaultClientSettings, VaultError> build_vault_client_settings(
    std::string address, std::string token, std::optional<std::string> namespace_) {
  // libcurl is loaded first, since the address check parses the URL with it; without it the result
  // is a Client error and not a Settings error.
  auto curl = load_curl();
  if (!curl) return tl::unexpected(std::move(curl.error()));
  if (!is_http_url(**curl, address) || has_control_character(address)) {
    return tl::unexpected(error_of(VaultError::Kind::Settings,
                                   "invalid Vault address " + qel::debug_string(address)));
  }
  if (has_control_character(token)) {
    return tl::unexpected(
        error_of(VaultError::Kind::Settings, "the Vault token holds a control character"));
  }
  if (namespace_ && has_control_character(*namespace_)) {
    return tl::unexpected(
        error_of(VaultError::Kind::Settings, "the Vault namespace holds a control character"));
  }
  VaultClientSettings settings;
  while (!address.empty() && address.back() == '/') address.pop_back();
  settings.address = std::move(address);
  settings.token = std::move(token);
  settings.namespace_ = std::move(namespace_);
  // Left at false when the variable is absent or empty; any unrecognised spelling fails the whole
  // build rather than falling back to a default.
  if (auto skip = environment("VAULT_SKIP_VERIFY")) {
    auto value = parse_bool(*skip);
    if (!value) {
      return tl::unexpected(
          error_of(VaultError::Kind::Settings, "could not parse VAULT_SKIP_VERIFY"));
    }
    settings.skip_verify = *value;
  }
  settings.ca_cert = environment("VAULT_CACERT");
  settings.ca_path = environment("VAULT_CAPATH");
  settings.client_cert = environment("VAULT_CLIENT_CERT");
  settings.client_key = environment("VAULT_CLIENT_KEY");
  return settings;
}

// Idle easy handles with their open connections, handed out one per call.
class VaultClient::Pool {
 public:
  // Copies of VaultClient share one Pool through shared_ptr, so the settings and idle handles live
  // as long as the last copy.
  Pool(const CurlLibrary& curl, VaultClientSettings settings)
      : settings_(std::move(settings)), handles_(curl) {}

  const CurlLibrary& curl() const { return handles_.curl(); }
  const VaultClientSettings& settings() const { return settings_; }
  CURL* take() { return handles_.take(); }
  void give_back(CURL* handle) { handles_.give_back(handle); }

 private:
  VaultClientSettings settings_;
  CurlHandlePool handles_;
};

tl::expected<VaultClient, VaultError> VaultClient::create(VaultClientSettings settings) {
  auto curl = load_curl();
  if (!curl) return tl::unexpected(std::move(curl.error()));
  // Only the three single-file settings are opened to check them; ca_path names a directory and is
  // not checked here.
  for (const auto* file : {&settings.ca_cert, &settings.client_cert, &settings.client_key}) {
    if (*file && !std::ifstream(**file)) {
      return tl::unexpected(
          error_of(VaultError::Kind::Client, "cannot read the file " + qel::debug_string(**file)));
    }
  }
  auto pool = std::make_shared<Pool>(**curl, std::move(settings));
  // One handle is taken and returned at once, so a client that cannot make handles fails here
  // rather than on its first request.
  CURL* handle = pool->take();
  if (handle == nullptr) {
    return tl::unexpected(error_of(VaultError::Kind::Client, "cannot create an HTTP handle"));
  }
  pool->give_back(handle);
  return VaultClient(std::move(pool));
}

tl::expected<nlohmann::json, VaultError> VaultClient::get(std::string_view path) const {
  return call(Method::Get, path, nullptr);
}

tl::expected<nlohmann::json, VaultError> VaultClient::post(std::string_view path,
                                                           const nlohmann::json& body) const {
  // The dumped text lives in this frame until call returns, which keeps the POSTFIELDS pointer
  // valid for the whole transfer.
  std::string text = body.dump();
  return call(Method::Post, path, &text);
}

tl::expected<nlohmann::json, VaultError> VaultClient::call(Method method, std::string_view path,
                                                           const std::string* body) const {
  const CurlLibrary& curl = pool_->curl();
  const VaultClientSettings& settings = pool_->settings();
  // A pooled handle keeps the options of its previous request, so every option below is set again
  // on each call.
  CURL* handle = pool_->take();
  if (handle == nullptr) {
    return tl::unexpected(error_of(VaultError::Kind::Client, "cannot create an HTTP handle"));
  }

  CurlHeaders headers;
  append_header(curl, headers, "X-Vault-Token: " + settings.token);
  if (settings.namespace_) {
    append_header(curl, headers, "X-Vault-Namespace: " + *settings.namespace_);
  }
  append_header(curl, headers, "Content-Type: application/json");
  // An empty Expect header stops libcurl from sending "Expect: 100-continue" and waiting for the
  // server before it sends a POST body.
  append_header(curl, headers, "Expect:");

  std::string url = settings.address + "/v1/" + std::string(path);
  // Collects at most k_vault_answer_bytes; going over the cap makes the write callback refuse
  // data, which surfaces as CURLE_WRITE_ERROR below.
  CappedBody answer{k_vault_answer_bytes};
  char error_buffer[CURL_ERROR_SIZE] = {};
  curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // NOSIGNAL keeps libcurl from using signals for timeouts, as needed when several threads perform
  // transfers at once.
  curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, k_connect_timeout_ms);
  curl.easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl.easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, k_low_speed_seconds);
  curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  collect_body(curl, handle, answer);
  ReplyHead head;
  watch_head(curl, handle, head);
  curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
  // The verb is the caller's; a POST without a body sends an empty one.
  static const std::string k_no_body;
  // k_no_body is static, so its data pointer stays valid during the transfer when body is null.
  const std::string& sent = body ? *body : k_no_body;
  switch (method) {
    case Method::Get:
      // HTTPGET is set explicitly so that a handle last used for a POST goes back to GET.
      curl.easy_setopt(handle, CURLOPT_HTTPGET, 1L);
      break;
    case Method::Post:
      curl.easy_setopt(handle, CURLOPT_POST, 1L);
      curl.easy_setopt(handle, CURLOPT_POSTFIELDS, sent.data());
      curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent.size()));
      break;
  }
  if (settings.skip_verify) {
    curl.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
  }
  if (settings.ca_cert) curl.easy_setopt(handle, CURLOPT_CAINFO, settings.ca_cert->c_str());
  if (settings.ca_path) curl.easy_setopt(handle, CURLOPT_CAPATH, settings.ca_path->c_str());
  if (settings.client_cert) {
    curl.easy_setopt(handle, CURLOPT_SSLCERT, settings.client_cert->c_str());
  }
  if (settings.client_key) curl.easy_setopt(handle, CURLOPT_SSLKEY, settings.client_key->c_str());

  CURLcode code = perform_transfer(curl, handle, head);
  long status = 0;
  // The status stays 0 when no reply arrived; it is read before the handle goes back to the pool.
  curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  pool_->give_back(handle);

  // Only the capped body refuses to take data: over its cap, or out of memory.
  if (code == CURLE_WRITE_ERROR) {
    VaultError error = error_of(VaultError::Kind::Response, answer.failure());
    error.status = static_cast<int>(status);
    return tl::unexpected(error);
  }
  if (code != CURLE_OK) {
    std::string message = curl.easy_strerror(code);
    // The error buffer adds libcurl's specific detail to the generic code text only when libcurl
    // filled it.
    if (error_buffer[0] != '\0') message += std::string(": ") + error_buffer;
    return tl::unexpected(error_of(VaultError::Kind::Transport, message));
  }
  // Only a completed transfer reaches this point, so an error status still becomes an Api error
  // here.
  return read_vault_answer(status, answer.text);
}

}  // namespace qel::signing
