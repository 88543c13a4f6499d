#include "tests/support/h2_test_server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>

#include <openssl/ssl.h>
#include <zlib.h>

#include "tests/support/loopback_listener.h"

namespace qel::test_support {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using TlsStream = asio::ssl::stream<tcp::socket&>;  // the listener closes the socket

constexpr std::string_view k_preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
// The largest frame a peer may send before it is told otherwise (SETTINGS_MAX_FRAME_SIZE).
constexpr std::uint32_t k_max_frame = 16384;
constexpr std::size_t k_max_body = std::size_t{16} << 20;
// Frames read on one connection before the server gives it up.
constexpr int k_max_frames = 10000;
// Bytes read and dropped after the server ended a connection, while the client still sends.
constexpr std::size_t k_max_dropped = std::size_t{16} << 20;
// The whole answer to a client that does not speak HTTP/2.
constexpr std::string_view k_not_http2 =
    "HTTP/1.1 505 HTTP Version Not Supported\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

enum FrameType : std::uint8_t {
  k_data = 0x0,
  k_headers = 0x1,
  k_rst_stream = 0x3,
  k_settings = 0x4,
  k_ping = 0x6,
  k_goaway = 0x7,
  k_window_update = 0x8,
};
constexpr std::uint8_t k_end_stream = 0x1;  // on DATA and HEADERS
constexpr std::uint8_t k_ack = 0x1;         // on SETTINGS and PING
constexpr std::uint8_t k_end_headers = 0x4;
constexpr std::uint8_t k_padded = 0x8;  // on DATA
// A window before the peer's SETTINGS or WINDOW_UPDATEs change it.
constexpr std::int64_t k_initial_window = 65535;
constexpr std::uint16_t k_settings_initial_window = 0x4;
// HPACK, indexed from the static table: ":status: 200".
constexpr char k_status_200 = static_cast<char>(0x88);
// HPACK's static index of the name ":status".
constexpr std::uint8_t k_status_name = 8;

struct Frame {
  FrameType type;
  std::uint8_t flags;
  std::uint32_t stream;
  std::string payload;
};

void put_u32(std::string& out, std::uint32_t value) {
  for (const int shift : {24, 16, 8, 0}) out += static_cast<char>((value >> shift) & 0xff);
}

std::string u32_payload(std::uint32_t value) {
  std::string payload;
  put_u32(payload, value);
  return payload;
}

std::string frame(FrameType type, std::uint8_t flags, std::uint32_t stream,
                  std::string_view payload = {}) {
  std::string out;
  const auto length = static_cast<std::uint32_t>(payload.size());
  for (const int shift : {16, 8, 0}) out += static_cast<char>((length >> shift) & 0xff);
  out += static_cast<char>(type);
  out += static_cast<char>(flags);
  put_u32(out, stream & 0x7fffffff);
  out += payload;
  return out;
}

// An HPACK integer whose first byte holds `first` in its high bits and a prefix of `bits` bits.
void put_hpack_integer(std::string& out, std::uint8_t first, int bits, std::size_t value) {
  const std::size_t max_prefix = (std::size_t{1} << bits) - 1;
  if (value < max_prefix) {
    out += static_cast<char>(first | value);
    return;
  }
  out += static_cast<char>(first | max_prefix);
  for (value -= max_prefix; value >= 0x80; value >>= 7) {
    out += static_cast<char>((value & 0x7f) | 0x80);
  }
  out += static_cast<char>(value);
}

// A string literal of HPACK, without Huffman coding.
void put_hpack_string(std::string& out, std::string_view text) {
  put_hpack_integer(out, 0, 7, text.size());
  out += text;
}

// Header fields, each a literal that the client keeps out of its table.
std::string fields_block(const std::vector<H2Header>& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
    block += '\0';
    put_hpack_string(block, name);
    put_hpack_string(block, value);
  }
  return block;
}

// The header block of an answer: its status, then its header fields.
std::string header_block(std::uint16_t status, const std::vector<H2Header>& headers) {
  std::string block;
  if (status == 200) {
    block += k_status_200;
  } else {
    put_hpack_integer(block, 0, 4, k_status_name);
    put_hpack_string(block, std::to_string(status));
  }
  return block + fields_block(headers);
}

// A DATA frame's data, without its padding; nothing when the padding does not fit.
std::optional<std::string_view> data_of(const Frame& data) {
  std::string_view bytes = data.payload;
  if ((data.flags & k_padded) == 0) return bytes;
  if (bytes.empty()) return std::nullopt;
  const std::size_t padding = static_cast<std::uint8_t>(bytes[0]);
  if (padding + 1 > bytes.size()) return std::nullopt;
  return bytes.substr(1, bytes.size() - 1 - padding);
}

// Reads one frame; nothing at the connection's end or at a frame over the size limit.
template <class Stream>
std::optional<Frame> read_frame(Stream& stream) {
  std::array<unsigned char, 9> head{};
  error_code error;
  asio::read(stream, asio::buffer(head), error);
  if (error) return std::nullopt;
  const std::uint32_t length = (std::uint32_t{head[0]} << 16) | (std::uint32_t{head[1]} << 8) |
                               std::uint32_t{head[2]};
  if (length > k_max_frame) return std::nullopt;
  Frame read{static_cast<FrameType>(head[3]), head[4],
             ((std::uint32_t{head[5]} << 24) | (std::uint32_t{head[6]} << 16) |
              (std::uint32_t{head[7]} << 8) | std::uint32_t{head[8]}) & 0x7fffffff,
             std::string(length, '\0')};
  asio::read(stream, asio::buffer(read.payload), error);
  if (error) return std::nullopt;
  return read;
}

template <class Stream>
bool write(Stream& stream, std::string_view bytes) {
  error_code error;
  asio::write(stream, asio::buffer(bytes.data(), bytes.size()), error);
  return !error;
}

// Ends the connection as a server that means to: a FIN, then whatever the client still sends is
// read and dropped (closing with unread bytes would reset the connection under a GOAWAY) until
// it leaves, the server stops or the bound is reached.
void end(tcp::socket& socket) {
  error_code error;
  socket.shutdown(tcp::socket::shutdown_send, error);
  char sink[4096];
  for (std::size_t dropped = 0; !error && dropped < k_max_dropped;) {
    dropped += socket.read_some(asio::buffer(sink), error);
  }
}

// The same over TLS, with a close_notify before the FIN.
void end(TlsStream& stream) {
  // Taken as if the client's close_notify had come: ours goes out without waiting for it.
  SSL_set_shutdown(stream.native_handle(), SSL_RECEIVED_SHUTDOWN);
  error_code ignored;
  stream.shutdown(ignored);
  end(stream.next_layer());
}

// Selects "h2" for a client that offers it; any other client goes on without ALPN, and is
// answered at its first bytes, which are no HTTP/2 preface.
int select_h2(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* in,
              unsigned int in_length, void*) {
  static const unsigned char k_h2[] = {2, 'h', '2'};
  unsigned char* selected = nullptr;
  if (SSL_select_next_proto(&selected, out_length, k_h2, sizeof k_h2, in, in_length) !=
      OPENSSL_NPN_NEGOTIATED) {
    return SSL_TLSEXT_ERR_NOACK;
  }
  *out = selected;
  return SSL_TLSEXT_ERR_OK;
}

// A request whose stream is open: its number on the connection and its body so far.
struct OpenRequest {
  int number = 0;
  std::string body{};
};

// An answer's body still to go out, as the flow-control windows let it, and the trailers' frame
// that ends the stream after it (none: the body's last DATA frame ends it).
struct PendingBody {
  std::uint32_t stream = 0;
  std::string rest{};
  std::string trailers{};
};

// The client's flow-control windows for what the server sends: the connection's and each
// stream's, changed by its SETTINGS and WINDOW_UPDATE frames.
struct SendWindows {
  std::int64_t connection = k_initial_window;
  std::int64_t initial = k_initial_window;
  std::map<std::uint32_t, std::int64_t> streams{};

  void open(std::uint32_t stream) { streams.emplace(stream, initial); }
  // A stream that has ended, by its answer or by a reset, has no window left.
  void close(std::uint32_t stream) { streams.erase(stream); }
  void apply_settings(std::string_view payload) {
    for (; payload.size() >= 6; payload.remove_prefix(6)) {
      const auto byte = [&](std::size_t i) { return std::uint32_t{std::uint8_t(payload[i])}; };
      if (((byte(0) << 8) | byte(1)) != k_settings_initial_window) continue;
      const std::int64_t value = (byte(2) << 24) | (byte(3) << 16) | (byte(4) << 8) | byte(5);
      for (auto& [id, window] : streams) window += value - initial;
      initial = value;
    }
  }
  void apply_update(std::uint32_t stream, std::string_view payload) {
    if (payload.size() != 4) return;
    std::int64_t increment = 0;
    for (const char c : payload) increment = (increment << 8) | std::uint8_t(c);
    increment &= 0x7fffffff;
    if (stream == 0) {
      connection += increment;
    } else if (const auto found = streams.find(stream); found != streams.end()) {
      found->second += increment;
    }
  }
  // The DATA frames of what the windows let out of `pending`, the last one ending its stream.
  std::string take(PendingBody& pending) {
    if (pending.rest.empty()) {
      // An empty body is one DATA frame without data, which no window holds back.
      close(pending.stream);
      return frame(k_data, pending.trailers.empty() ? k_end_stream : 0, pending.stream) +
             pending.trailers;
    }
    std::string out;
    std::int64_t& window = streams[pending.stream];
    while (!pending.rest.empty()) {
      const std::int64_t allowed = std::min({connection, window, std::int64_t{k_max_frame}});
      if (allowed <= 0) return out;
      const auto size = std::min(pending.rest.size(), static_cast<std::size_t>(allowed));
      const bool is_last = size == pending.rest.size();
      out += frame(k_data, is_last && pending.trailers.empty() ? k_end_stream : 0, pending.stream,
                   std::string_view(pending.rest).substr(0, size));
      pending.rest.erase(0, size);
      connection -= static_cast<std::int64_t>(size);
      window -= static_cast<std::int64_t>(size);
      if (is_last) {
        out += pending.trailers;
        close(pending.stream);
      }
    }
    return out;
  }
};

// The streams one connection holds state for, counted into the server's total; what remains is
// given back when the connection ends.
class HeldStreams {
 public:
  explicit HeldStreams(std::atomic<int>& total) : total_(total) {}
  ~HeldStreams() { total_ -= mine_; }
  HeldStreams(const HeldStreams&) = delete;
  HeldStreams& operator=(const HeldStreams&) = delete;
  void set(std::size_t now) {
    total_ += static_cast<int>(now) - mine_;
    mine_ = static_cast<int>(now);
  }

 private:
  std::atomic<int>& total_;
  int mine_ = 0;
};

}  // namespace

H2Answer H2Answer::ok(std::string body) { return {Kind::Ok, std::move(body)}; }

H2Answer H2Answer::with_head(std::uint16_t status, std::vector<H2Header> headers,
                             std::string body) {
  return {Kind::Ok, std::move(body), 0, status, std::move(headers)};
}

H2Answer H2Answer::headers_only(std::uint16_t status, std::vector<H2Header> headers) {
  return {Kind::HeadersOnly, "", 0, status, std::move(headers)};
}

H2Answer H2Answer::reset(std::uint32_t code) { return {Kind::Reset, "", code}; }

H2Answer H2Answer::go_away() { return {Kind::GoAway}; }

H2Answer H2Answer::go_away(std::uint32_t code, std::string debug, std::uint32_t last_stream,
                           bool keep_open) {
  return {Kind::GoAway, "", code, 200, {}, {}, last_stream, std::move(debug), keep_open};
}

H2Answer H2Answer::silent() { return {Kind::Silent}; }

H2Answer H2Answer::grpc_message(std::string message, bool is_data_first) {
  const auto size = static_cast<std::uint32_t>(message.size());
  H2Answer answer = with_head(200, {{"content-type", "application/grpc"}},
                              '\0' + u32_payload(size) + std::move(message));
  answer.trailers = {{"grpc-status", "0"}};
  answer.is_data_first = is_data_first;
  return answer;
}

H2Script answer_always(H2Answer answer) {
  return [answer = std::move(answer)](int, int) { return answer; };
}

std::string compressed_grpc_message_of_zeros(std::size_t size, std::string_view encoding) {
  z_stream zip{};
  // 31: gzip's header and trailer around the deflate stream; 15: zlib's.
  const int window_bits = encoding == "gzip" ? 31 : 15;
  if (deflateInit2(&zip, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {};
  }
  const std::string zeros(std::size_t{1} << 20, '\0');
  std::string compressed;
  std::array<unsigned char, 1 << 16> out{};
  for (std::size_t left = size;;) {
    const std::size_t chunk = std::min(left, zeros.size());
    left -= chunk;
    zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    zip.avail_in = static_cast<uInt>(chunk);
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int result = Z_OK;
    do {
      zip.next_out = out.data();
      zip.avail_out = static_cast<uInt>(out.size());
      result = deflate(&zip, flush);
      compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - zip.avail_out);
    } while (zip.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&zip);
  std::string message(1, '\x01');
  put_u32(message, static_cast<std::uint32_t>(compressed.size()));
  return message + compressed;
}

std::string compressed_grpc_message(std::string_view message, std::string_view encoding) {
  z_stream zip{};
  const int window_bits = encoding == "gzip" ? 31 : 15;  // as above
  if (deflateInit2(&zip, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return {};
  }
  std::string compressed(deflateBound(&zip, static_cast<uLong>(message.size())), '\0');
  zip.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(message.data()));
  zip.avail_in = static_cast<uInt>(message.size());
  zip.next_out = reinterpret_cast<Bytef*>(compressed.data());
  zip.avail_out = static_cast<uInt>(compressed.size());
  const int result = deflate(&zip, Z_FINISH);  // the bound holds the whole stream
  compressed.resize(compressed.size() - zip.avail_out);
  deflateEnd(&zip);
  if (result != Z_STREAM_END) return {};
  std::string framed(1, '\x01');
  put_u32(framed, static_cast<std::uint32_t>(compressed.size()));
  return framed + compressed;
}

class H2TestServer::Impl {
 public:
  Impl(H2Script script, const H2TestServerOptions& options)
      : script_(std::move(script)),
        tls_(context_of(options.tls)),
        listener_(0, [this](tcp::socket& socket, ServedConnection& connection) {
          serve_connection(socket, connection.number);
        }) {}

  bool is_listening() const { return listener_.is_listening(); }
  bool is_tls() const { return tls_.has_value(); }
  int port() const { return listener_.port(); }
  int connections() const { return listener_.accepted(); }
  int requests() const { return requests_seen_; }
  int refused() const { return refused_; }
  int held_streams() const { return held_; }
  std::vector<std::string> request_bodies() const {
    std::lock_guard lock(bodies_mutex_);
    return bodies_;
  }

 private:
  // The TLS context that selects "h2" by ALPN; nothing in plaintext.
  static std::optional<asio::ssl::context> context_of(const std::optional<TlsIdentity>& tls) {
    if (!tls) return std::nullopt;
    asio::ssl::context context = make_server_context(*tls);
    SSL_CTX_set_alpn_select_cb(context.native_handle(), select_h2, nullptr);
    return context;
  }

  void serve_connection(tcp::socket& socket, int number) {
    if (!tls_) {
      serve(socket, number);
      return;
    }
    TlsStream stream(socket, *tls_);
    error_code error;
    stream.handshake(asio::ssl::stream_base::server, error);
    if (!error) serve(stream, number);
  }

  // Speaks HTTP/2 on one connection until the client leaves, a GOAWAY ends it, a bound is
  // reached or the server stops.
  template <class Stream>
  void serve(Stream& stream, int connection) {
    std::string preface(k_preface.size(), '\0');
    error_code error;
    asio::read(stream, asio::buffer(preface), error);
    if (error) return;
    if (preface != k_preface) {
      // An HTTP/1.1 client, answered whatever it asks; the rest of its request is dropped.
      ++refused_;
      if (write(stream, k_not_http2)) end(stream);
      return;
    }
    if (!write(stream, frame(k_settings, 0, 0))) return;
    std::map<std::uint32_t, OpenRequest> open;  // by stream id
    SendWindows windows;
    std::deque<PendingBody> pending;
    HeldStreams held(held_);
    int requests = 0;  // on this connection
    std::uint32_t last_answered = 0;
    bool is_silent = false;  // PINGs go unanswered
    bool is_ending = false;  // a GOAWAY and the end follow the answers in hand
    for (int frames = 0; frames < k_max_frames; ++frames) {
      const std::optional<Frame> next = read_frame(stream);
      if (!next) return;
      const Frame& got = *next;
      std::string reply;
      switch (got.type) {
        case k_settings:
          if ((got.flags & k_ack) == 0) {
            windows.apply_settings(got.payload);
            reply = frame(k_settings, k_ack, 0);
          }
          break;
        case k_window_update:
          windows.apply_update(got.stream, got.payload);
          break;
        case k_ping:
          if ((got.flags & k_ack) == 0 && !is_silent) {
            reply = frame(k_ping, k_ack, 0, got.payload);
          }
          break;
        case k_goaway:
          return;
        case k_rst_stream:
          // A stream the client reset gets nothing more, and is forgotten.
          std::erase_if(pending,
                        [&](const PendingBody& body) { return body.stream == got.stream; });
          open.erase(got.stream);
          windows.close(got.stream);
          break;
        case k_headers:
          if (!open.contains(got.stream)) {
            open.emplace(got.stream, OpenRequest{requests++});
            windows.open(got.stream);
            ++requests_seen_;
          }
          break;
        case k_data: {
          const auto found = open.find(got.stream);
          if (found == open.end()) break;
          const auto data = data_of(got);
          std::string& body = found->second.body;
          if (!data || body.size() + data->size() > k_max_body) return;
          body += *data;
          if (got.payload.empty()) break;
          // Padding counts against the windows too.
          const std::string opened = u32_payload(static_cast<std::uint32_t>(got.payload.size()));
          reply = frame(k_window_update, 0, 0, opened);
          if ((got.flags & k_end_stream) == 0) {
            reply += frame(k_window_update, 0, got.stream, opened);
          }
          break;
        }
        default:
          break;
      }
      // A request is answered once it arrived whole: its headers, then its body if any.
      const auto ended = open.find(got.stream);
      if ((got.type == k_headers || got.type == k_data) && (got.flags & k_end_stream) != 0 &&
          ended != open.end()) {
        const int number = ended->second.number;
        {
          std::lock_guard lock(bodies_mutex_);
          bodies_.push_back(std::move(ended->second.body));
        }
        open.erase(ended);
        const H2Answer answer = script_(connection, number);
        is_ending = is_ending || answer.is_last_on_connection;
        switch (answer.kind) {
          case H2Answer::Kind::Ok: {
            const std::string head = header_block(answer.status, answer.headers);
            const std::uint8_t last = k_end_headers | k_end_stream;
            if (answer.is_data_first) {
              // The answer's only HEADERS, after its DATA: its head and trailers together.
              pending.push_back({got.stream, answer.body,
                                 frame(k_headers, last, got.stream,
                                       head + fields_block(answer.trailers))});
              last_answered = got.stream;
              break;
            }
            reply += frame(k_headers, k_end_headers, got.stream, head);
            std::string trailers;
            if (!answer.trailers.empty()) {
              trailers = frame(k_headers, last, got.stream, fields_block(answer.trailers));
            }
            if (!answer.body.empty()) {
              pending.push_back({got.stream, answer.body, std::move(trailers)});
            } else if (trailers.empty()) {
              reply += frame(k_data, k_end_stream, got.stream);
              windows.close(got.stream);
            } else {
              reply += trailers;
              windows.close(got.stream);
            }
            last_answered = got.stream;
            break;
          }
          case H2Answer::Kind::HeadersOnly:
            reply += frame(k_headers, k_end_headers | k_end_stream, got.stream,
                           header_block(answer.status, answer.headers));
            windows.close(got.stream);
            last_answered = got.stream;
            break;
          case H2Answer::Kind::Reset:
            reply += frame(k_rst_stream, 0, got.stream, u32_payload(answer.reset_code));
            windows.close(got.stream);
            break;
          case H2Answer::Kind::GoAway:
            reply += frame(k_goaway, 0, 0,
                           u32_payload(answer.last_stream.value_or(last_answered)) +
                               u32_payload(answer.reset_code) + answer.go_away_debug);
            if (answer.is_kept_open) break;
            if (write(stream, reply)) end(stream);
            return;
          case H2Answer::Kind::Silent:
            is_silent = true;
            break;
        }
      }
      while (!pending.empty()) {
        reply += windows.take(pending.front());
        if (!pending.front().rest.empty()) break;
        pending.pop_front();
      }
      // Counted before the answer goes out: whoever reads the answer sees the count after it.
      held.set(open.size() + windows.streams.size());
      if (is_ending && pending.empty()) {
        reply += frame(k_goaway, 0, 0, u32_payload(last_answered) + u32_payload(k_h2_no_error));
        if (write(stream, reply)) end(stream);
        return;
      }
      if (!reply.empty() && !write(stream, reply)) return;
    }
  }

  H2Script script_;
  std::optional<asio::ssl::context> tls_;
  std::atomic<int> requests_seen_{0};
  std::atomic<int> refused_{0};
  std::atomic<int> held_{0};
  mutable std::mutex bodies_mutex_;
  std::vector<std::string> bodies_;
  LoopbackListener listener_;  // last: its connections use everything above
};

H2TestServer::H2TestServer(H2Script script)
    : H2TestServer(std::move(script), H2TestServerOptions{}) {}

H2TestServer::H2TestServer(H2Script script, H2TestServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(script), options)) {}

H2TestServer::~H2TestServer() = default;

bool H2TestServer::is_listening() const { return impl_->is_listening(); }

std::string H2TestServer::address() const {
  return std::string(impl_->is_tls() ? "https" : "http") + "://" + authority();
}

std::string H2TestServer::authority() const {
  return "127.0.0.1:" + std::to_string(impl_->port());
}

int H2TestServer::connections() const { return impl_->connections(); }

int H2TestServer::requests() const { return impl_->requests(); }

int H2TestServer::refused() const { return impl_->refused(); }

int H2TestServer::held_streams() const { return impl_->held_streams(); }

std::vector<std::string> H2TestServer::request_bodies() const { return impl_->request_bodies(); }

}  // namespace qel::test_support
