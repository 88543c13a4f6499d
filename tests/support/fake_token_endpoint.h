#pragma once

// An identity provider's token endpoint of our own for tests, over plain HTTP (or TLS with the
// identity given) on 127.0.0.1 and a port the system picks. It records every request as received and answers each with the scripted
// reply: by default status 200 and a JSON body holding `access_token` (and a token type and a
// lifetime, which clients ignore).

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"

namespace qel::test_support {

class FakeTokenEndpoint {
 public:
  // Answers with `token` until another reply is scripted; over TLS when `tls` is given.
  explicit FakeTokenEndpoint(std::string token = "fetched-token",
                             std::optional<TlsIdentity> tls = std::nullopt);
  // Lets a held request go before the server stops.
  ~FakeTokenEndpoint();
  FakeTokenEndpoint(const FakeTokenEndpoint&) = delete;
  FakeTokenEndpoint& operator=(const FakeTokenEndpoint&) = delete;

  // "http://127.0.0.1:PORT" ("https://..." over TLS), the base URL of a token configuration.
  std::string base_url() const;
  // Answers every later request with `status` and `body` as it is.
  void reply_with(int status, std::string body);
  // Every request received so far, in order.
  std::vector<HttpRequest> requests() const;
  // Holds the answers to later requests back until `release`; the requests are recorded at once.
  // Each is held at most 90 seconds, longer than an end-to-end run may take, so a run that waits
  // for its answer shows as a run killed at its limit.
  void hold();
  void release();

 private:
  HttpReply answer(const HttpRequest& request);

  mutable std::mutex mutex_;  // guards the members below
  std::condition_variable released_;
  bool held_ = false;
  HttpReply reply_;
  std::vector<HttpRequest> requests_;
  HttpTestServer server_;  // last: stops before the state it answers from goes away
};

}  // namespace qel::test_support
