#pragma once

// What a directory holds, node by node, for tests of code that writes files, and the nodes
// that such tests plant; header-only so that every library's tests can use it without linking
// the test-support library.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace qel::test_support {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Binds a Unix socket at `path` and closes it: the node stays, and opening it fails (ENXIO).
// False when the path does not fit a socket address or the bind fails.
inline bool make_socket_node(const std::filesystem::path& path) {
  sockaddr_un address{};
  if (path.string().size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

// Every node of `dir` and of the directories below it, sorted and joined with "; ", without
// following links: "name file 0640 <shown>" (`show` gets the file's bytes), "name -> target",
// "name fifo", "name dir", "name socket", "name device"; a node below names its directory first
// ("sub/name"). With `with_owners`, each ends with the user who owns it: "name fifo uid 65534".
inline std::string list_nodes(const std::filesystem::path& dir,
                              const std::function<std::string(const std::string&)>& show,
                              bool with_owners = false) {
  std::vector<std::string> nodes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = entry.path().lexically_relative(dir).string();
    const std::size_t listed = nodes.size();
    struct stat status {};
    ::lstat(entry.path().c_str(), &status);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", status.st_mode & 07777);
    if (S_ISLNK(status.st_mode)) {
      nodes.push_back(name + " -> " + std::filesystem::read_symlink(entry.path()).string());
    } else if (S_ISREG(status.st_mode)) {
      nodes.push_back(name + " file " + mode + " " + show(file_bytes(entry.path())));
    } else if (S_ISFIFO(status.st_mode)) {
      nodes.push_back(name + " fifo");
    } else if (S_ISDIR(status.st_mode)) {
      nodes.push_back(name + " dir");
    } else if (S_ISSOCK(status.st_mode)) {
      nodes.push_back(name + " socket");
    } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
      nodes.push_back(name + " device");
    }
    if (with_owners && nodes.size() > listed) {
      nodes.back() += " uid " + std::to_string(status.st_uid);
    }
  }
  std::sort(nodes.begin(), nodes.end());
  std::string out;
  for (const auto& node : nodes) out += (out.empty() ? "" : "; ") + node;
  return out;
}

}  // namespace qel::test_support
