#pragma once

// A plaintext HTTP/2 server for tests (prior knowledge, as gRPC speaks to a plaintext target),
// on 127.0.0.1 and a port the system picks, that answers no request: it reads each one whole,
// its HEADERS and then its DATA up to END_STREAM, keeps its body, and then resets the stream
// with the RST_STREAM error code it was made with, as a server or proxy that sheds a call
// does. Frames are written by hand and the header block is not decoded. SETTINGS and PING are
// acknowledged and the flow-control windows opened again as DATA arrives. A frame over 16 KiB
// or a body over 16 MiB ends the connection. Each connection runs on a thread of its own;
// stopping the server ends them all.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qel::testing {

// HTTP/2 error codes of RST_STREAM.
inline constexpr std::uint32_t k_h2_internal_error = 2;
inline constexpr std::uint32_t k_h2_refused_stream = 7;
inline constexpr std::uint32_t k_h2_cancel = 8;
inline constexpr std::uint32_t k_h2_enhance_your_calm = 11;
inline constexpr std::uint32_t k_h2_inadequate_security = 12;

class H2cResetServer {
 public:
  explicit H2cResetServer(std::uint32_t error_code);
  // Stops listening, ends every connection and waits for their threads.
  ~H2cResetServer();
  H2cResetServer(const H2cResetServer&) = delete;
  H2cResetServer& operator=(const H2cResetServer&) = delete;

  // False when the port could not be bound.
  bool is_listening() const;
  // "127.0.0.1:PORT".
  std::string address() const;
  // The bodies of the requests that arrived whole, in order; a gRPC request's body is its
  // message behind the 5 bytes of gRPC's framing.
  std::vector<std::string> requests() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qel::testing
