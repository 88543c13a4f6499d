#include "codecs/src/other_writers.h"

#include <grp.h>
#include <linux/limits.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <pwd.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "codecs/src/os_error_text.h"

namespace qel {
namespace {

// The largest entry of the user or group database looked at: a group that lists more members
// than fit is no one's alone.
constexpr std::size_t k_max_entry_buffer = std::size_t{1} << 20;

// The most users walked in the user database: one that lists more (a directory service that
// enumerates everyone) is given up on, and the group counts as shared.
constexpr std::size_t k_max_users = 65536;

// Looks up one entry of the user or group database with `lookup` (a getpwuid_r or getgrgid_r
// bound to its key), the buffer growing while the entry does not fit, up to its bound; whether
// it was found.
template <class Entry, class Lookup>
bool look_up(Entry& entry, std::vector<char>& buffer, const Lookup& lookup) {
  for (buffer.resize(16384);; buffer.resize(buffer.size() * 2)) {
    Entry* found = nullptr;
    const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE && buffer.size() < k_max_entry_buffer) continue;
    return error == 0 && found != nullptr;
  }
}

// The walk's position in the user database is one for the whole process (setpwent, getpwent_r
// and endpwent share it), so walks take turns; nothing else in qel walks the database.
std::mutex g_user_walk_mutex;

// Whether a user besides `owner` may have `group` as primary group: one does, or the walk of
// the user database could not tell (it failed, went past its bound, or never met the owner, so
// it left out the part of the database that holds the owner, as a directory service that does
// not enumerate its users does).
bool may_be_others_primary_group(uid_t owner, gid_t group) {
  const std::lock_guard lock(g_user_walk_mutex);
  ::setpwent();
  struct EndWalk {
    ~EndWalk() { ::endpwent(); }
  } end_walk;
  std::vector<char> buffer(16384);
  bool is_owner_met = false;
  for (std::size_t walked = 0; walked < k_max_users;) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
    // Too large for the buffer: the walk stays at that entry until it fits.
    if (error == ERANGE && buffer.size() < k_max_entry_buffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error == ENOENT) return !is_owner_met;  // the end of the database
    if (error != 0 || found == nullptr) return true;
    ++walked;
    // Every entry with the owner's number is the owner, to the kernel.
    if (found->pw_uid == owner) {
      is_owner_met = true;
    } else if (found->pw_gid == group) {
      return true;
    }
  }
  return true;
}

// Whether the group `group` holds the user `owner` alone: it is the owner's own primary group,
// lists no other member, and is no other user's primary group, as a user's private group (where
// a umask of 002 makes the user's files writable by their group). A user or group the databases
// do not know may hold anyone, for all this process can tell.
bool is_owners_own_group(uid_t owner, gid_t group) {
  struct passwd user {};
  std::vector<char> user_buffer;
  if (!look_up(user, user_buffer, [&](struct passwd* entry, char* buffer, std::size_t size,
                                      struct passwd** found) {
        return ::getpwuid_r(owner, entry, buffer, size, found);
      }) ||
      user.pw_gid != group || user.pw_name == nullptr) {
    return false;
  }
  struct group members {};
  std::vector<char> group_buffer;
  if (!look_up(members, group_buffer, [&](struct group* entry, char* buffer, std::size_t size,
                                          struct group** found) {
        return ::getgrgid_r(group, entry, buffer, size, found);
      })) {
    return false;
  }
  for (char** member = members.gr_mem; member != nullptr && *member != nullptr; ++member) {
    if (std::string_view(*member) != user.pw_name) return false;
  }
  return !may_be_others_primary_group(owner, group);
}

// One entry of an access ACL, as the kernel keeps it (linux/posix_acl_xattr.h).
struct AclEntry {
  std::uint16_t tag;   // ACL_USER_OBJ, ACL_USER, ... (linux/posix_acl.h)
  std::uint16_t perm;  // ACL_READ, ACL_WRITE, ACL_EXECUTE
  std::uint32_t id;    // the user or group of ACL_USER and ACL_GROUP
};

// The attribute's numbers are little-endian on every machine.
std::uint32_t little_endian(const unsigned char* bytes, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

// The entries of the access ACL of the file open at `fd`, read from the descriptor (the file
// judged is the file read): none when it has none or its file system keeps none, or why they
// cannot be told. The kernel holds no attribute larger than XATTR_SIZE_MAX, so one read of that
// size takes it whole.
tl::expected<std::vector<AclEntry>, std::string> read_access_acl(int fd) {
  std::vector<unsigned char> bytes(XATTR_SIZE_MAX);
  const ssize_t size = ::fgetxattr(fd, "system.posix_acl_access", bytes.data(), bytes.size());
  if (size < 0) {
    if (errno == ENODATA || errno == ENOTSUP) return std::vector<AclEntry>{};
    return tl::unexpected(os_error_text(last_system_error()));
  }
  constexpr std::size_t k_header = sizeof(posix_acl_xattr_header);
  constexpr std::size_t k_entry = sizeof(posix_acl_xattr_entry);
  const auto length = static_cast<std::size_t>(size);
  if (length < k_header || (length - k_header) % k_entry != 0 ||
      little_endian(bytes.data(), 4) != POSIX_ACL_XATTR_VERSION) {
    return tl::unexpected(std::string("not in the kernel's format"));
  }
  std::vector<AclEntry> entries;
  for (std::size_t at = k_header; at < length; at += k_entry) {
    const unsigned char* entry = bytes.data() + at;
    entries.push_back({static_cast<std::uint16_t>(little_endian(entry, 2)),
                       static_cast<std::uint16_t>(little_endian(entry + 2, 2)),
                       little_endian(entry + 4, 4)});
  }
  return entries;
}

// The permission bits as ls and chmod write them: "0664".
std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::optional<std::string> why_others_may_write(int fd, const struct stat& node) {
  const std::string anyone = "may be written by other users (mode " + mode_text(node.st_mode) + ")";
  if ((node.st_mode & S_IWOTH) != 0) return anyone;
  auto acl = read_access_acl(fd);
  if (!acl) return "has an ACL that cannot be read (" + acl.error() + ")";
  // Without an ACL the group's bits are the group's; with one they are its mask, and the group
  // may write when its own entry grants write and the mask lets it through.
  bool may_group_write = (node.st_mode & S_IWGRP) != 0;
  if (!acl->empty()) {
    // The kernel requires a mask beside named entries; without one nothing is masked.
    std::uint16_t mask = ACL_READ | ACL_WRITE | ACL_EXECUTE;
    for (const AclEntry& entry : *acl) {
      if (entry.tag == ACL_MASK) mask = entry.perm;
    }
    may_group_write = false;
    for (const AclEntry& entry : *acl) {
      const bool may_write = (entry.perm & mask & ACL_WRITE) != 0;
      switch (entry.tag) {
        case ACL_USER:
          // The owner is judged by the owner's entry: one that names the owner never applies.
          if (may_write && entry.id != node.st_uid) {
            return "may be written by another user through its ACL (uid " +
                   std::to_string(entry.id) + ")";
          }
          break;
        case ACL_GROUP:
          if (may_write) {
            return "may be written by a group through its ACL (gid " + std::to_string(entry.id) +
                   ")";
          }
          break;
        case ACL_GROUP_OBJ:
          may_group_write = may_write;
          break;
        case ACL_OTHER:
          // Others are not masked; the mode's bits show this entry, read apart here all the same.
          if ((entry.perm & ACL_WRITE) != 0) return anyone;
          break;
        default:
          break;
      }
    }
  }
  if (may_group_write && !is_owners_own_group(node.st_uid, node.st_gid)) {
    return "may be written by its group (gid " + std::to_string(node.st_gid) + ", mode " +
           mode_text(node.st_mode) + ")";
  }
  return std::nullopt;
}

}  // namespace qel
