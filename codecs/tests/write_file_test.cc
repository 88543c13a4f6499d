// Writing a whole file over each kind of node that a user's path can name, with the three ways
// the commands write: an ordinary file (contracts), a secret (tokens), a new key.

#include "codecs/src/write_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/node_listing.h"
#include "tests/support/scratch_dir.h"

namespace qel {
namespace {

namespace fs = std::filesystem;

// Every node of `dir` (see list_nodes), a file with its text in quotes. A file left beside the
// target shows too.
std::string state_of(const fs::path& dir) {
  return testing::list_nodes(dir, [](const std::string& text) { return "\"" + text + "\""; });
}

// What is waiting in a pipe or FIFO opened without blocking.
std::string drain(int fd) {
  std::string bytes;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

struct WriteMode {
  std::string name;
  ReplaceOptions options;
};

const WriteMode k_writers[] = {
    {"ordinary", {}},
    {"secret", {.new_file_mode = 0600, .keep_existing = false}},
    {"new key", {.new_file_mode = 0600, .keep_existing = false, .only_new = true}},
};

// What one writer leaves: the error ("" on success), the directory, and what a pipe received.
struct WriteOutcome {
  std::string error;
  std::string state;
  std::string piped;

  bool operator==(const WriteOutcome&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const WriteOutcome& a) {
    return out << "{error: \"" << a.error << "\", state: " << a.state << ", piped: \"" << a.piped
               << "\"}";
  }
};

// The pipe that /proc/self/fd/200 names while a case runs.
constexpr int k_pipe_fd = 200;

struct NodeCase {
  std::string kind;
  // Makes the node "at" (and what it leads to) in `dir`; a descriptor to drain afterwards, or -1.
  std::function<int(const fs::path& dir)> make;
  WriteOutcome want[3];  // for each writer of k_writers
};

void write_text(const fs::path& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), mode);
}

int fifo_reader(const fs::path& path) {
  ::mkfifo(path.c_str(), 0600);
  // Opened without waiting, so that a writer finds a reader and the bytes wait in the pipe.
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
}

TEST(WriteWholeFile, EachKindOfNodeAtThePath) {
  const mode_t old_mask = ::umask(022);
  const std::string exists = "File exists";
  const std::string is_dir = "Is a directory";
  const WriteOutcome unchanged_link_to_pipe{exists, "at -> /proc/self/fd/200", ""};
  const NodeCase cases[] = {
      {"nothing",
       [](const fs::path&) { return -1; },
       {{"", "at file 0644 \"new\"", ""},
        {"", "at file 0600 \"new\"", ""},
        {"", "at file 0600 \"new\"", ""}}},
      {"a regular file, setuid and setgid",
       [](const fs::path& dir) {
         write_text(dir / "at", "old", 06750);
         return -1;
       },
       {{"", "at file 0750 \"new\"", ""},
        {"", "at file 0600 \"new\"", ""},
        {exists, "at file 6750 \"old\"", ""}}},
      {"a link to a regular file",
       [](const fs::path& dir) {
         write_text(dir / "target", "old", 0640);
         fs::create_symlink("target", dir / "at");
         return -1;
       },
       {{"", "at -> target; target file 0640 \"new\"", ""},
        {"", "at file 0600 \"new\"; target file 0640 \"old\"", ""},
        {exists, "at -> target; target file 0640 \"old\"", ""}}},
      {"a dangling link",
       [](const fs::path& dir) {
         fs::create_symlink("missing", dir / "at");
         return -1;
       },
       {{"", "at -> missing; missing file 0644 \"new\"", ""},
        {"", "at file 0600 \"new\"", ""},
        {exists, "at -> missing", ""}}},
      {"a FIFO",
       [](const fs::path& dir) { return fifo_reader(dir / "at"); },
       {{"", "at fifo", "new"}, {"", "at fifo", "new"}, {exists, "at fifo", ""}}},
      {"a link to a FIFO",
       [](const fs::path& dir) {
         fs::create_symlink("fifo", dir / "at");
         return fifo_reader(dir / "fifo");
       },
       {{"", "at -> fifo; fifo fifo", "new"},
        {"", "at -> fifo; fifo fifo", "new"},
        {exists, "at -> fifo; fifo fifo", ""}}},
      {"a link to /proc/self/fd of a pipe",
       [](const fs::path& dir) {
         int fds[2];
         if (::pipe2(fds, O_NONBLOCK) != 0) return -1;
         ::dup2(fds[1], k_pipe_fd);
         ::close(fds[1]);
         fs::create_symlink("/proc/self/fd/200", dir / "at");
         return fds[0];
       },
       {{"", "at -> /proc/self/fd/200", "new"},
        {"", "at -> /proc/self/fd/200", "new"},
        unchanged_link_to_pipe}},
      {"a link to /proc/self/fd of a file opened for appending: written in place",
       [](const fs::path& dir) {
         write_text(dir / "log", "old log", 0644);
         const int fd = ::open((dir / "log").c_str(), O_WRONLY | O_APPEND);
         ::dup2(fd, k_pipe_fd);
         ::close(fd);
         fs::create_symlink("/proc/self/fd/200", dir / "at");
         return -1;
       },
       {{"", "at -> /proc/self/fd/200; log file 0644 \"new\"", ""},
        {"", "at -> /proc/self/fd/200; log file 0644 \"new\"", ""},
        {exists, "at -> /proc/self/fd/200; log file 0644 \"old log\"", ""}}},
      {"a directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "at");
         return -1;
       },
       {{is_dir, "at dir", ""}, {is_dir, "at dir", ""}, {exists, "at dir", ""}}},
      {"a link to a directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "sub");
         fs::create_symlink("sub", dir / "at");
         return -1;
       },
       {{is_dir, "at -> sub; sub dir", ""},
        {"", "at file 0600 \"new\"; sub dir", ""},
        {exists, "at -> sub; sub dir", ""}}},
      {"a socket",
       [](const fs::path& dir) {
         const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, (dir / "at").c_str(), sizeof address.sun_path - 1);
         ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
         ::dup2(fd, k_pipe_fd);  // kept open while the case runs
         ::close(fd);
         return -1;
       },
       {{"No such device or address", "at socket", ""},
        {"No such device or address", "at socket", ""},
        {exists, "at socket", ""}}},
  };
  for (const NodeCase& c : cases) {
    for (std::size_t w = 0; w < std::size(k_writers); ++w) {
      SCOPED_TRACE(c.kind + ", " + k_writers[w].name);
      testing::ScratchDir scratch;
      const int drained = c.make(scratch.path());
      auto written = write_whole_file((scratch.path() / "at").string(), "new", k_writers[w].options);
      WriteOutcome after{written ? "" : written.error().message(), state_of(scratch.path()),
                  drained >= 0 ? drain(drained) : ""};
      EXPECT_EQ(after, c.want[w]);
      if (drained >= 0) ::close(drained);
      ::close(k_pipe_fd);
    }
  }
  ::umask(old_mask);
}

}  // namespace
}  // namespace qel
