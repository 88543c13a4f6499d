#pragma once

// Who besides its owner may write an opened file, judged as the kernel judges a write: for the
// careful reader of the user's settings and credentials (read_own_file), which trusts a file
// only when its owner alone may change it.

#include <sys/stat.h>

#include <optional>
#include <string>

namespace qel {

// Why someone besides its owner may write the file open at `fd`, whose status is `node`, or
// nothing when no one may. In this order:
// - anyone: "may be written by other users (mode 0666)";
// - an entry of its access ACL that names another user or a group and grants write through the
//   ACL's mask: "may be written by another user through its ACL (uid 1001)", "may be written by
//   a group through its ACL (gid 100)"; an ACL that cannot be read or makes no sense: "has an ACL
//   that cannot be read (...)";
// - its group, when the group may write (its mode's group bits, or with an ACL the group's entry
//   through the mask) and the group can hold anyone but the owner: "may be written by its group
//   (gid 100, mode 0664)". The group holds the owner alone only when it is the owner's primary
//   group, lists no member but the owner, and is no other user's primary group (the whole user
//   database is walked to tell); a user or a database that cannot be looked up counts as
//   shared.
// A file without an ACL (or on a file system without them) is judged by its mode alone.
std::optional<std::string> why_others_may_write(int fd, const struct stat& node);

}  // namespace qel
