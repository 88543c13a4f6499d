#include "tests/support/http_test_server.h"

#include <algorithm>
#include <cctype>
#include <thread>
#include <utility>  // Boost 1.74's asio uses std::exchange without including it

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace qel::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// One connection: reads requests and answers them until the client closes or asks to close.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const HttpHandler& handler)
      : stream_(std::move(socket)), handler_(handler) {}

  void read() {
    request_ = {};
    http::async_read(stream_, buffer_, request_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                       if (!error) self->answer();
                     });
  }

 private:
  void answer() {
    HttpRequest request;
    request.method = std::string(request_.method_string());
    request.target = std::string(request_.target());
    for (const auto& field : request_) {
      request.headers[lower(std::string(field.name_string()))] = std::string(field.value());
    }
    request.body = request_.body();
    HttpReply reply = handler_(request);

    response_ = {};
    response_.version(11);
    response_.result(static_cast<unsigned>(reply.status));
    response_.set(http::field::content_type, reply.content_type);
    response_.keep_alive(request_.keep_alive());
    response_.body() = std::move(reply.body);
    response_.prepare_payload();
    http::async_write(stream_, response_,
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        if (error) return;
                        if (self->response_.keep_alive()) {
                          self->read();
                        } else {
                          beast::error_code ignored;
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                        }
                      });
  }

  beast::tcp_stream stream_;
  const HttpHandler& handler_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
};

}  // namespace

std::optional<std::string> HttpRequest::header(std::string name) const {
  auto found = headers.find(lower(std::move(name)));
  if (found == headers.end()) return std::nullopt;
  return found->second;
}

// The acceptor and every session run on one thread; stopping the context drops them all.
class HttpTestServer::Impl {
 public:
  explicit Impl(HttpHandler handler)
      : handler_(std::move(handler)),
        acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        port_(acceptor_.local_endpoint().port()) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Impl() {
    io_.stop();
    thread_.join();
  }

  int port() const { return port_; }

 private:
  void accept() {
    acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
      if (error) return;
      std::make_shared<Session>(std::move(socket), handler_)->read();
      accept();
    });
  }

  HttpHandler handler_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  int port_;
  std::thread thread_;
};

HttpTestServer::HttpTestServer(HttpHandler handler)
    : impl_(std::make_unique<Impl>(std::move(handler))) {}

HttpTestServer::~HttpTestServer() = default;

int HttpTestServer::port() const { return impl_->port(); }

std::string HttpTestServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port());
}

}  // namespace qel::testing
