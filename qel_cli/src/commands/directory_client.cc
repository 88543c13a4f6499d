#include "qel_cli/src/commands/directory_client.h"

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include "protos/src/call_metadata.h"
#include "protos/src/service_stubs.h"
#include "qel_cli/src/context/context.h"
#include "qel_cli/src/utils/config_path.h"
#include "qel_cli/src/utils/bounded_read.h"
#include "codecs/src/read_file.h"
#include "sdk/src/error/grpc_status.h"
#include "codecs/src/debug_escape.h"
#include "sdk/src/text/unicode_space.h"
#include "codecs/src/utf8.h"

namespace qel::cli {
namespace {

constexpr std::string_view k_token_file = "access.token";
constexpr std::string_view k_authorization = "authorization";

CliResult<std::string> read_token_file(TokenFileFailure wording) {
  const auto fail = [&](CliError read_error) -> CliResult<std::string> {
    if (wording == TokenFileFailure::NotFound) return cli_fail("authentication token not found");
    return tl::unexpected(std::move(read_error));
  };
  auto folder = qel_config_path();
  if (!folder) return fail(std::move(folder.error()));
  const std::string path = *folder + std::string(k_token_file);
  auto text = read_within(path, k_token_file_bound, path);
  // A file too large is named whatever the wording: it is there, and it is not a token.
  if (!text) {
    if (text.error().is_over_bound()) return tl::unexpected(bounded_read_error(text.error()));
    return fail(CliError::os_error(text.error().os_error));
  }
  if (!is_valid_utf8(*text)) return fail(CliError::message("stream did not contain valid UTF-8"));
  return std::move(*text);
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

CliError directory_call_error(const grpc::Status& status) {
  std::string details;
  for (const char c : status.error_details()) {
    details += (details.empty() ? "" : ", ") + std::to_string(static_cast<unsigned char>(c));
  }
  return CliError::message("status: " +
                           std::string(debug_name(grpc_code(static_cast<int>(status.error_code())))) +
                           ", message: " + debug_string(status.error_message()) + ", details: [" +
                           details + "], metadata: MetadataMap { headers: {} }");
}

}  // namespace qel::cli
