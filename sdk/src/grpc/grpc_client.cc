/*
 * Builds the gRPC client from an endpoint, an optional signer and an optional token, sharing one
 * lazy channel and one interceptor between the transaction and query clients, and holds the signer
 * that signed reads ask for.
 */
#include "sdk/src/grpc/grpc_client.h"

#include "sdk/src/text/unicode_space.h"

namespace qel {

Result<std::shared_ptr<GrpcClient>> GrpcClient::new_with_access_token(
    GrpcEndpoint endpoint, std::optional<signing::DynSignerWrapper> signer,
    std::optional<std::string> access_token) {
  return new_with_interceptor(std::move(endpoint), std::move(signer), std::move(access_token),
                              OauthInterceptor::new_());
}

std::shared_ptr<GrpcClient> GrpcClient::new_with_interceptor(
    GrpcEndpoint endpoint, std::optional<signing::DynSignerWrapper> signer,
    std::optional<std::string> access_token, OauthInterceptor interceptor) {
  // The token file usually ends with a line break, which no header value may carry.
  if (access_token) interceptor.set_token(trim_unicode_space(*access_token));
  std::shared_ptr<grpc::ChannelInterface> channel = make_lazy_channel(endpoint);
  // The constructor is private, so std::make_shared cannot reach it and the pointer is built from
  // new directly.
  return std::shared_ptr<GrpcClient>(new GrpcClient(std::move(channel), interceptor, std::move(signer)));
}

GrpcClient::GrpcClient(std::shared_ptr<grpc::ChannelInterface> channel,
                       const OauthInterceptor& interceptor,
                       std::optional<signing::DynSignerWrapper> signer)
    : tx_client_(channel, interceptor.as_interceptor()),
      query_client_(std::move(channel), interceptor.as_interceptor()),
      signer_(std::move(signer)) {}

Result<signing::DynSignerWrapper> GrpcClient::signer() const {
  // With no signer this returns the no_signer error rather than an empty value; set_signer
  // replaces the signer, including one given at construction.
  if (!signer_) return fail(QelError::no_signer());
  return *signer_;
}

void GrpcClient::set_signer(signing::DynSignerWrapper signer) { signer_ = std::move(signer); }

}  // namespace qel
