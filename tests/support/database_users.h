#pragma once

// Users that the machine's user database already holds, found for tests of who may write a
// file through its group: none is added, so a test skips where the database holds no user of a
// kind. Header-only so that every library's tests can use it.

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/other_users.h"

namespace qel::test_support {

// A user of the database, and their primary group.
struct DatabaseUser {
  uid_t uid;
  gid_t gid;
  std::string name;
};

// Every user of the database, at most 100000 (a test's own walk; nothing else walks it then).
inline std::vector<DatabaseUser> database_users() {
  std::vector<DatabaseUser> users;
  ::setpwent();
  for (const struct passwd* entry; users.size() < 100000 && (entry = ::getpwent()) != nullptr;) {
    users.push_back({entry->pw_uid, entry->pw_gid, entry->pw_name});
  }
  ::endpwent();
  return users;
}

// Whether `user`'s primary group holds them alone: it lists no other member and is no other
// user's primary group.
inline bool has_private_group(const DatabaseUser& user, const std::vector<DatabaseUser>& users) {
  const struct group* found = ::getgrgid(user.gid);
  if (found == nullptr) return false;
  for (char** member = found->gr_mem; *member != nullptr; ++member) {
    if (user.name != *member) return false;
  }
  for (const DatabaseUser& other : users) {
    if (other.uid != user.uid && other.gid == user.gid) return false;
  }
  return true;
}

// A user besides root whose primary group is another user's primary group too, k_other_user
// first (on Debian nobody, whose group nogroup is the primary group of _apt and sync too).
inline std::optional<DatabaseUser> user_sharing_primary_group() {
  const std::vector<DatabaseUser> users = database_users();
  std::optional<DatabaseUser> chosen;
  for (const DatabaseUser& user : users) {
    if (user.uid == 0) continue;
    for (const DatabaseUser& other : users) {
      if (other.uid != user.uid && other.gid == user.gid &&
          (!chosen || user.uid == k_other_user)) {
        chosen = user;
      }
    }
  }
  return chosen;
}

// A user besides root, k_other_user and k_third_user whose primary group holds them alone (on
// Debian daemon, bin, sys and others).
inline std::optional<DatabaseUser> user_with_private_group() {
  const std::vector<DatabaseUser> users = database_users();
  for (const DatabaseUser& user : users) {
    if (user.uid != 0 && user.uid != k_other_user && user.uid != k_third_user &&
        has_private_group(user, users)) {
      return user;
    }
  }
  return std::nullopt;
}

// The users the group rows need: one whose primary group another user has too, and one whose
// primary group holds them alone.
struct GroupUsers {
  DatabaseUser sharing;
  DatabaseUser alone;
};

// Why a test of them skips where the database lacks either.
inline constexpr const char* k_no_group_users =
    "the user database holds no user whose primary group another user has too, or none with a "
    "group of their own";

// Both users, or nothing where the database lacks either.
inline std::optional<GroupUsers> group_users() {
  auto sharing = user_sharing_primary_group();
  auto alone = user_with_private_group();
  if (!sharing || !alone) return std::nullopt;
  return GroupUsers{std::move(*sharing), std::move(*alone)};
}

// Whether root's primary group holds root alone, as on Debian.
inline bool has_root_a_private_group() {
  const std::vector<DatabaseUser> users = database_users();
  for (const DatabaseUser& user : users) {
    if (user.uid == 0) return has_private_group(user, users);
  }
  return false;
}

}  // namespace qel::test_support
