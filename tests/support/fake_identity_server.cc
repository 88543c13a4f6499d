/*
 * Answers OAuth requests from an HttpTestServer that calls `answer` for each one. `answer` holds
 * mutex_ for the whole request, records it, and then either replays a script for the exact target
 * or hands the request to `ledger_answer` or `provider_answer` by flavour. Both of those end in
 * `device_code_answer`, which hands out numbered codes, or in `poll_answer`, which counts the
 * polls per code in polls_ until it releases the tokens.
 */
#include "tests/support/fake_identity_server.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "codecs/src/percent.h"
#include "tests/support/test_certificates.h"

namespace qel::test_support {
namespace {

// A form field as written: "+" for a space, then percent escapes.
std::string form_decode(std::string text) {
  // Spaces are restored before percent decoding so that an escaped plus survives: "a+b%2Bc"
  // becomes "a b%2Bc" and then "a b+c", where the other order would give "a b c".
  std::replace(text.begin(), text.end(), '+', ' ');
  return percent_decode(text);
}

std::map<std::string, std::string> parse_form(const std::string& body) {
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  // Splits on '&' and takes npos as the body's end. Once start passes the size, the loop ends.
  // Segments without '=' are skipped and a repeated key keeps its last value, so "a=1&b&a=2" gives
  // {a: 2}.
  while (start <= body.size()) {
    const std::size_t end = std::min(body.find('&', start), body.size());
    const std::string pair = body.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    if (equals != std::string::npos) {
      fields[form_decode(pair.substr(0, equals))] = form_decode(pair.substr(equals + 1));
    }
    start = end + 1;
  }
  return fields;
}

HttpReply json_reply(int status, const nlohmann::json& body) { return {status, body.dump()}; }

HttpReply oauth_error(int status, const std::string& code) {
  return json_reply(status, {{"error", code}});
}

}  // namespace

FakeIdentityServer::FakeIdentityServer(IdentityFlavour flavour, IdentitySettings settings)
    : flavour_(flavour), settings_(std::move(settings)) {
  // Each instance makes its own authority, so ca_pem_ matches only this server.
  TestCertificates certificates = make_test_certificates();
  ca_pem_ = certificates.ca_pem;
  HttpTestServerOptions options;
  options.tls = TlsIdentity{certificates.server_cert_pem, certificates.server_key_pem};
  // The server is built last, so `answer` cannot run before the settings and certificate are in
  // place.
  server_ = std::make_unique<HttpTestServer>(
      [this](const HttpRequest& request) { return answer(request); }, std::move(options));
}

// The server stops first, in the body, so no `answer` call is left using mutex_ or the maps while
// they are destroyed.
FakeIdentityServer::~FakeIdentityServer() { server_.reset(); }

std::string FakeIdentityServer::authority() const {
  return "127.0.0.1:" + std::to_string(server_->port());
}

std::string FakeIdentityServer::address() const { return server_->address(); }

std::string FakeIdentityServer::provider_base_path() { return "/idp/qel/rest/1.0"; }

void FakeIdentityServer::script(const std::string& path, std::vector<HttpReply> replies) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier script for the path. An empty list leaves the path to its built-in
  // behaviour, since `answer` replays only non-empty lists.
  scripts_[path] = std::move(replies);
}

std::vector<IdentityRequest> FakeIdentityServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

HttpReply FakeIdentityServer::answer(const HttpRequest& request) {
  // The lock covers the whole answer, so requests are answered one at a time and the code counter
  // and poll counts need no other guard.
  std::lock_guard lock(mutex_);
  requests_.push_back({request, std::chrono::steady_clock::now()});
  if (auto scripted = scripts_.find(request.target); scripted != scripts_.end()) {
    std::vector<HttpReply>& replies = scripted->second;
    if (!replies.empty()) {
      HttpReply reply = replies.front();
      // The last reply is never erased: with {A, B} the path answers A and then B for every later
      // request. Scripted paths skip the POST check below.
      if (replies.size() > 1) replies.erase(replies.begin());
      return reply;
    }
  }
  if (request.method != "POST") return oauth_error(405, "method_not_allowed");
  return flavour_ == IdentityFlavour::Ledger ? ledger_answer(request) : provider_answer(request);
}

HttpReply FakeIdentityServer::ledger_answer(const HttpRequest& request) {
  // Parsing without exceptions turns malformed JSON into a discarded value, which is no object, so
  // it gets 400. The content type must match exactly. Both checks come before the path, so a bad
  // body sent to an unknown path gets 400, not 404.
  const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || request.header("content-type") != "application/json") {
    return oauth_error(400, "invalid_request");
  }
  if (request.target == "/oauth/device/code") return device_code_answer();
  if (request.target != "/oauth/token") return oauth_error(404, "not_found");
  const std::string grant = body.value("grant_type", "");
  if (grant == "password") {
    const auto user = settings_.users.find(body.value("username", ""));
    if (user == settings_.users.end() || user->second != body.value("password", "")) {
      return oauth_error(403, "invalid_grant");
    }
    return json_reply(200, {{"access_token", settings_.access_token},
                            {"id_token", settings_.id_token},
                            {"token_type", "Bearer"}});
  }
  if (grant == "urn:ietf:params:oauth:grant-type:device_code" && body.contains("device_code") &&
      body["device_code"].is_string()) {
    return poll_answer(body["device_code"].get<std::string>());
  }
  return oauth_error(400, "unsupported_grant_type");
}

HttpReply FakeIdentityServer::provider_answer(const HttpRequest& request) {
  const std::string base = provider_base_path();
  // The API key header is checked before the path, so an unknown path with a wrong key gets 401.
  if (request.header("x-zolvex-idp-api-key") != settings_.api_key) {
    return oauth_error(401, "invalid_api_key");
  }
  const auto form = parse_form(request.body);
  if (request.target == base + "/device/code") return device_code_answer();
  if (request.target != base + "/accesstoken") return oauth_error(404, "not_found");
  const auto secret = form.find("client_secret");
  if (secret == form.end() || secret->second != settings_.client_secret) {
    return oauth_error(401, "invalid_client");
  }
  const auto code = form.find("code");
  // A missing code polls the empty string, which device_code_answer never hands out, so the answer
  // is invalid_grant.
  return poll_answer(code == form.end() ? std::string() : code->second);
}

HttpReply FakeIdentityServer::device_code_answer() {
  const std::string device_code = "device-code-" + std::to_string(++device_codes_);
  polls_[device_code] = 0;
  if (flavour_ == IdentityFlavour::Ledger) {
    return json_reply(
        200, {{"device_code", device_code},
              {"user_code", "ABCD-EFGH"},
              {"verification_uri", "https://id.example/activate"},
              {"verification_uri_complete", "https://id.example/activate?user_code=ABCD-EFGH"},
              {"interval", settings_.interval},
              {"expires_in", settings_.expires_in}});
  }
  // The provider writes its address percent-encoded and its interval as text.
  return json_reply(200, {{"verification_url", "https%3A%2F%2Fid.example%2Factivate"},
                          {"user_code", "WXYZ-1234"},
                          {"device_code", device_code},
                          {"interval", std::to_string(settings_.interval)},
                          {"expires_in", settings_.expires_in}});
}

HttpReply FakeIdentityServer::poll_answer(const std::string& device_code) {
  auto polls = polls_.find(device_code);
  if (polls == polls_.end()) return oauth_error(400, "invalid_grant");
  // The poll is counted after the comparison. With pending_polls 2, the first two polls see 0 and
  // 1 and are pending; the third sees 2 and gets the tokens, as does every later poll, since codes
  // are never removed.
  if (polls->second++ < settings_.pending_polls) return oauth_error(400, "authorization_pending");
  return json_reply(200, {{"access_token", settings_.access_token},
                          {"id_token", settings_.id_token},
                          {"token_type", "Bearer"}});
}

}  // namespace qel::test_support
