#pragma once

// Reading files whole, for every layer: the system's error as it is, and no judgement of what
// the file is (directories, pipes and devices are opened like files; readers that must refuse
// them check first, see the careful reader of the command line).

#include <string>
#include <system_error>
#include <tl/expected.hpp>

namespace qel {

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
  // Everything from the current position to the end, or the system's error.
  tl::expected<std::string, std::error_code> read_all() const;

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_;
};

// The whole file at `path`, or the system's error of opening or reading it.
tl::expected<std::string, std::error_code> read_whole_file(const std::string& path);

}  // namespace qel
