#include "sdk/tests/connect_count.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <atomic>

namespace qel {
namespace {

std::array<std::atomic<int>, 65536> g_attempts{};

}  // namespace

// at() throws std::out_of_range for a port outside 0..65535.
int connects_to(int port) { return g_attempts.at(static_cast<std::size_t>(port)).load(); }

}  // namespace qel

// Counted before the attempt, so that a refused one counts too.
extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
  using Connect = int (*)(int, const sockaddr*, socklen_t);
  static const auto real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
  // Other address families, and lengths too short for a sockaddr_in, pass through without being
  // counted.
  if (address != nullptr && address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    const auto* peer = reinterpret_cast<const sockaddr_in*>(address);
    if (ntohl(peer->sin_addr.s_addr) == INADDR_LOOPBACK) ++qel::g_attempts[ntohs(peer->sin_port)];
  }
  return real(fd, address, length);
}
