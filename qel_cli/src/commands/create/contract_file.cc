#include "qel_cli/src/commands/create/transfer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "protos/src/codec.h"

namespace qel::create {
namespace {

std::string system_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace

Parsed<sdk::metadata::Contract> read_contract_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return tl::unexpected(system_error_text(errno));
  std::string bytes;
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return tl::unexpected(system_error_text(error));
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  auto contract = protos::decode<sdk::metadata::Contract>(bytes);
  if (!contract) return tl::unexpected(contract.error().to_string());
  return std::move(*contract);
}

}  // namespace qel::create
