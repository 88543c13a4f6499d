#include "qel_cli/src/commands/directory_client.h"

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include "protos/src/call_metadata.h"
#include "protos/src/grpc_stub.h"
#include "protos/src/service_stubs.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/utils/access_token.h"
#include "sdk/src/error/grpc_status.h"
#include "sdk/src/grpc/status_error.h"
#include "codecs/src/debug_escape.h"
#include "sdk/src/text/unicode_space.h"

namespace qel::cli {
namespace {

constexpr std::string_view k_authorization = "authorization";

// The token file's text; a failure worded as the command words it.
CliResult<std::string> read_token_file(TokenFileFailure wording) {
  auto token = read_access_token();
  if (token) return std::move(*token);
  // A file too large is named whatever the wording: it is there, and it is not a token.
  if (wording == TokenFileFailure::NotFound && !token.error().is_over_bound) {
    return cli_fail("authentication token not found");
  }
  return tl::unexpected(std::move(token.error().error));
}

// The response metadata in its debug form: `MetadataMap { headers: {"key": "value", ...} }`,
// each key and text value a debug string, a "-bin" value (bytes) a byte string (b"\x01"); the
// answer headers' entries, then the trailers', each part by key as gRPC hands it over and a
// key's values in the order sent. `MetadataMap { headers: {} }` when none came.
std::string metadata_text(const protos::ResponseMetadata& metadata) {
  std::string entries;
  for (const auto& [key, value] : metadata) {
    if (!entries.empty()) entries += ", ";
    append_debug_string(entries, key);
    entries += ": ";
    if (key.ends_with("-bin")) {
      entries += debug_byte_string(value);
    } else {
      append_debug_string(entries, value);
    }
  }
  return "MetadataMap { headers: {" + entries + "} }";
}

// "status: {Code}, message: \"{message}\", details: [{bytes}], metadata: {metadata}".
std::string status_text(const protos::CallStatus& status) {
  std::string details;
  for (const char c : status.error_details()) {
    details += (details.empty() ? "" : ", ") + std::to_string(static_cast<unsigned char>(c));
  }
  return "status: " + std::string(debug_name(grpc_code(static_cast<int>(status.error_code())))) +
         ", message: " + debug_string(status.error_message()) + ", details: [" + details +
         "], metadata: " + metadata_text(status.response_metadata);
}

}  // namespace

CliResult<std::string> bearer_value(std::string_view token_text) {
  std::string value = "Bearer " + std::string(trim_unicode_space(token_text));
  // Checked the way gRPC checks it when the call starts, where a refused value would end the
  // process: a tab or a letter outside ASCII cannot be sent either.
  if (!protos::is_metadata_value(k_authorization, value)) {
    return cli_fail(std::string(protos::k_invalid_metadata_value));
  }
  return value;
}

CliResult<std::unique_ptr<protos::DirectoryServiceClient>> authorized_directory_client(
    const Context& context, TokenFileFailure wording) {
  auto channel = context.channel();
  if (!channel) return tl::unexpected(std::move(channel.error()));
  auto token = read_token_file(wording);
  if (!token) return tl::unexpected(std::move(token.error()));
  auto value = bearer_value(*token);
  if (!value) return tl::unexpected(std::move(value.error()));
  // Each call gets a fresh context, so it carries exactly this one authorization value.
  protos::Interceptor bearer = [value = std::move(*value)](grpc::ClientContext& call,
                                                           const protos::CallInfo&) {
    return protos::add_metadata(call, k_authorization, value);
  };
  return std::make_unique<protos::DirectoryServiceClient>(std::move(*channel), std::move(bearer));
}

CliError directory_call_error(const protos::CallStatus& status) {
  return CliError::message(status_text(status));
}

CliError directory_change_error(const protos::CallStatus& status) {
  std::string text = status_text(status);
  if (is_change_in_doubt(status)) text += may_have_applied(AskedServer::Directory);
  return CliError::message(std::move(text));
}

}  // namespace qel::cli
