/*
 * Answers each request the test server passes to answer with a copy of the scripted reply, after
 * logging it under the one mutex and, while held, waiting for release or 90 seconds.
 */
#include "tests/support/fake_token_endpoint.h"

#include <nlohmann/json.hpp>

namespace qel::test_support {

FakeTokenEndpoint::FakeTokenEndpoint(std::string token, std::optional<TlsIdentity> tls)
    : reply_{200,
             nlohmann::json{{"access_token", std::move(token)},
                            {"token_type", "Bearer"},
                            {"expires_in", 3600}}
                 .dump()},
      server_([this](const HttpRequest& request) { return answer(request); },
              HttpTestServerOptions{.tls = std::move(tls)}) {}

// Runs before any member is destroyed, so a request waiting in answer is let go before server_
// stops.
FakeTokenEndpoint::~FakeTokenEndpoint() { release(); }

std::string FakeTokenEndpoint::base_url() const { return server_.address(); }

void FakeTokenEndpoint::reply_with(int status, std::string body) {
  std::lock_guard lock(mutex_);
  reply_ = HttpReply{status, std::move(body)};
}

std::vector<HttpRequest> FakeTokenEndpoint::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeTokenEndpoint::hold() {
  std::lock_guard lock(mutex_);
  held_ = true;
}

void FakeTokenEndpoint::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  released_.notify_all();
}

HttpReply FakeTokenEndpoint::answer(const HttpRequest& request) {
  std::unique_lock lock(mutex_);
  requests_.push_back(request);
  // The reply read is the one scripted when the wait ends, not the one scripted when the request
  // came.
  released_.wait_for(lock, std::chrono::seconds(90), [this] { return !held_; });
  return reply_;
}

}  // namespace qel::test_support
