#pragma once

// Call metadata as gRPC takes it. gRPC ends the process on a metadata entry it refuses (it
// asserts when the call starts), so every entry is checked here before it is added.

#include <string_view>

#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

namespace qel::protos {

// The text of a call refused because a metadata value is one gRPC cannot carry.
inline constexpr std::string_view k_invalid_metadata_value = "failed to parse metadata value";

// Whether gRPC takes `key` as a metadata key: one or more of a-z, 0-9, '-', '_' and '.'.
bool is_metadata_key(std::string_view key);

// Whether gRPC takes `value` under `key`: any bytes under a "-bin" key, printable ASCII (0x20 to
// 0x7E) under any other (a tab, a line break or a byte from 0x80 up is refused).
bool is_metadata_value(std::string_view key, std::string_view value);

// Adds one entry to an outgoing call; INTERNAL "failed to parse metadata value" (or "... key"),
// with nothing added, when gRPC would refuse it.
grpc::Status add_metadata(grpc::ClientContext& context, std::string_view key,
                          std::string_view value);

}  // namespace qel::protos
