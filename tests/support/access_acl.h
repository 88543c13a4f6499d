#pragma once

// Gives a file an access ACL in tests, written as setfacl writes one, through the kernel's own
// attribute (no tool needed; the kernel refuses an ACL that is not whole or not in order).
// Header-only so that every library's tests can use it.

#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace qel::test_support {

// Gives the file at `path` the access ACL `text`: entries joined by ",", each a kind ("u", "g",
// "m" for the mask, "o"), ":", a user or group number (empty for the owner, the owning group,
// the mask and others), ":" and the permissions ("rw-"); "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--".
// The file's mode follows it, as with setfacl. 0, or the system's error number: ENOTSUP where
// the file system keeps no ACLs.
inline int set_access_acl(const std::filesystem::path& path, std::string_view text) {
  struct Entry {
    std::uint16_t tag;
    std::uint32_t id;
    std::uint16_t perm;
  };
  std::vector<Entry> entries;
  std::stringstream items{std::string(text)};
  for (std::string item; std::getline(items, item, ',');) {
    const std::size_t first = item.find(':');
    const std::size_t second = item.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) return EINVAL;
    const std::string kind = item.substr(0, first);
    const std::string id = item.substr(first + 1, second - first - 1);
    const std::string perms = item.substr(second + 1);
    const bool named = !id.empty();
    std::uint16_t tag = 0;
    if (kind == "u") tag = named ? ACL_USER : ACL_USER_OBJ;
    if (kind == "g") tag = named ? ACL_GROUP : ACL_GROUP_OBJ;
    if (kind == "m") tag = ACL_MASK;
    if (kind == "o") tag = ACL_OTHER;
    if (tag == 0 || perms.size() != 3) return EINVAL;
    const std::uint16_t perm = (perms[0] == 'r' ? ACL_READ : 0) |
                               (perms[1] == 'w' ? ACL_WRITE : 0) |
                               (perms[2] == 'x' ? ACL_EXECUTE : 0);
    entries.push_back(
        {tag, named ? static_cast<std::uint32_t>(std::stoul(id)) : std::uint32_t{0xffffffff},
         perm});
  }
  // The kernel takes entries by kind, then by number.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.tag, a.id) < std::tie(b.tag, b.id);
  });
  std::string bytes;
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  put(POSIX_ACL_XATTR_VERSION, 4);
  for (const Entry& entry : entries) {
    put(entry.tag, 2);
    put(entry.perm, 2);
    put(entry.id, 4);
  }
  if (::setxattr(path.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) != 0) {
    return errno;
  }
  return 0;
}

}  // namespace qel::test_support
