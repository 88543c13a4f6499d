#include "sdk/src/grpc/oauth_interceptor.h"

#include <system_error>
#include <thread>

#include "protos/src/call_metadata.h"
#include "sdk/src/grpc/oauth_config.h"
#include "sdk/src/grpc/token_request.h"

namespace qel {

OauthInterceptor OauthInterceptor::new_() { return new_with_config(k_oauth_config_file); }

OauthInterceptor OauthInterceptor::new_with_config(std::filesystem::path config_path) {
  OauthInterceptor interceptor = without_token_task();
  try {
    // Detached: the run may end while the request is in flight, and nothing waits for it. The
    // task owns a share of the cell, so the cell outlives the client if need be.
    std::thread([path = std::move(config_path), task = interceptor] {
      run_token_task(path, task);
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread there is no fetched token; calls carry the handed-in one or none.
  }
  return interceptor;
}

OauthInterceptor OauthInterceptor::without_token_task() {
  return OauthInterceptor(std::make_shared<TokenCell>());
}

void OauthInterceptor::set_token(std::string_view token) const {
  std::lock_guard lock(token_->mutex);
  token_->token.emplace(token);
}

std::optional<std::string> OauthInterceptor::token() const {
  std::lock_guard lock(token_->mutex);
  return token_->token;
}

grpc::Status OauthInterceptor::call(grpc::ClientContext& context) const {
  std::optional<std::string> token = this->token();
  if (!token) return grpc::Status::OK;
  return protos::add_metadata(context, "authorization", "Bearer " + *token);
}

protos::Interceptor OauthInterceptor::as_interceptor() const {
  return [interceptor = *this](grpc::ClientContext& context, const protos::CallInfo&) {
    return interceptor.call(context);
  };
}

Result<void> OauthInterceptor::set_token_from_http(std::string_view token_url,
                                                   std::string_view client_id,
                                                   std::string_view client_secret) const {
  auto token = request_access_token(token_url, client_id, client_secret);
  if (!token) return fail(std::move(token.error()));
  set_token(*token);
  return {};
}

void run_token_task(const std::filesystem::path& config_path, const OauthInterceptor& interceptor) {
  auto config = load_config(config_path);
  if (!config) return;
  // Appended as it is: a base ending in "/" gives two slashes.
  const std::string token_url = config->oauth.base_url + "/accesstoken";
  // The outcome is nobody's business: the cell keeps what it held on failure.
  (void)interceptor.set_token_from_http(token_url, config->oauth.client_id,
                                        config->oauth.client_secret);
}

}  // namespace qel
