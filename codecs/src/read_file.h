#pragma once

// Reading files whole, for every layer: the system's error as it is, and no judgement of what
// the file is (directories, pipes and devices are opened like files; readers that must refuse
// them check first, see the careful reader of the command line). Every read has a bound, the
// largest size that what the file holds can have: a pipe or a device never ends, and a read
// stops one byte past the bound.

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <tl/expected.hpp>

namespace qel {

// What a read takes in at most, and what the file holds, for the message.
struct ReadBound {
  std::string_view what;  // "key file"
  std::size_t max_bytes;
};

// Whether a read failed because the file holds more than its bound (EFBIG, "File too large").
bool is_over_bound(const std::error_code& error);
// `{what} "{path}" is larger than the limit of {max_bytes} bytes`, the path quoted and escaped.
std::string over_bound_message(const ReadBound& bound, std::string_view path);

// A file opened read-only, closed when the value goes away.
class ReadOnlyFile {
 public:
  // How the opening waits.
  enum class Wait {
    Blocking,     // a pipe is read as its writer writes (a key handed over by the shell)
    NonBlocking,  // never waits on a pipe: for readers that only accept regular files
  };
  // Opens `path` (no creation, no truncation): the file or the system's error.
  static tl::expected<ReadOnlyFile, std::error_code> open(const std::string& path,
                                                          Wait wait = Wait::Blocking);
  ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ReadOnlyFile& operator=(ReadOnlyFile&&) = delete;
  ~ReadOnlyFile();

  // The descriptor, for status queries.
  int fd() const { return fd_; }
  // Everything from the current position to the end, or the system's error; more than
  // `max_bytes` bytes is the error EFBIG, found after reading at most `max_bytes` + 1 bytes.
  tl::expected<std::string, std::error_code> read_all(std::size_t max_bytes) const;

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_;
};

// Everything from `fd` to its end, as ReadOnlyFile::read_all reads it (standard input).
tl::expected<std::string, std::error_code> read_all_from(int fd, std::size_t max_bytes);

// The whole file at `path`, or the system's error of opening or reading it (EFBIG past
// `max_bytes`).
tl::expected<std::string, std::error_code> read_whole_file(const std::string& path,
                                                           std::size_t max_bytes);

}  // namespace qel
