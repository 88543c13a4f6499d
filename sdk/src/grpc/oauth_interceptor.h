#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <grpcpp/client_context.h>

#include "protos/src/grpc_stub.h"
#include "sdk/src/error/qel_error.h"

namespace qel {

// Attaches the bearer token to every call of the ledger client. It holds at most one token, in
// a cell that every copy shares: handed in by the client's constructor, or fetched once in the
// background with the client credentials of the token configuration file. Calls never wait for
// a token; each carries the one held when it starts.
class OauthInterceptor {
 public:
  // An empty cell, and the token task started on it, detached: it reads "config.toml" in the
  // current directory and asks the token endpoint once. Nobody waits for it, and its failures
  // are silent.
  static OauthInterceptor new_();
  // The same with the token configuration read from `config_path`.
  static OauthInterceptor new_with_config(std::filesystem::path config_path);
  // An empty cell and no token task.
  static OauthInterceptor without_token_task();

  // Replaces the token with `token`, stored as it is (an empty text is an empty token).
  void set_token(std::string_view token) const;
  // Adds "authorization: Bearer <token>" to an outgoing call when a token is held. A token that
  // gRPC cannot send (a byte outside printable ASCII: a tab, a line break, a letter outside
  // ASCII) refuses the call with "failed to parse metadata value": it is not sent at all.
  grpc::Status call(grpc::ClientContext& context) const;
  // `call` as the service stubs' interceptor hook; the hook shares this cell.
  protos::Interceptor as_interceptor() const;
  // Asks the token endpoint at `token_url` and stores the token it answers; on failure the
  // cell keeps what it held.
  Result<void> set_token_from_http(std::string_view token_url, std::string_view client_id,
                                   std::string_view client_secret) const;

  // The token held now, if any (for tests; never print it).
  std::optional<std::string> token() const;

 private:
  struct TokenCell {
    std::mutex mutex;
    std::optional<std::string> token;
  };
  explicit OauthInterceptor(std::shared_ptr<TokenCell> cell) : token_(std::move(cell)) {}

  std::shared_ptr<TokenCell> token_;
};

// The token task's one pass: reads the configuration at `config_path`, requests a token from its
// `base_url` followed by "/accesstoken" and stores it in `interceptor`. Every failure ends it
// without a trace.
void run_token_task(const std::filesystem::path& config_path, const OauthInterceptor& interceptor);

}  // namespace qel
