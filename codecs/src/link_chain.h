#pragma once

// Where a path and a chain of symbolic links lead, judged one opened directory at a time: no
// whole path is ever formed, so a link whose full path passes the system's limit (a deep
// working directory) is followed like any other. Used by the file writer.
//
// The walk reads links itself, so the system never judges them: it keeps the system's own rule
// for a folder that anyone writes (protected_symlinks, `is_trusted_in`) whatever this machine
// sets, and a walk that must follow only its own user's links asks for `LinkOwners::Own`.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <system_error>
#include <tl/expected.hpp>

#include "codecs/src/scoped_fd.h"

namespace qel {

// A name in an opened directory: where a path's last name stands, or where a chain of links ends.
struct Place {
  ScopedFd directory;  // opened as a place only (O_PATH): nothing in it is read
  std::string name;
};

// Opens the directory of `path` (a relative path from the directory `base`, or AT_FDCWD) and
// keeps the path's last name there ("." for a path that ends in a slash); the system's error.
// The system walks every name on the way as it walks them for any open of the path, a link
// among them as a step on the way ("dir/link/."), never as the last name of its own call: so
// its protected_symlinks judges that link as it judges it for `echo > dir/link/name`.
tl::expected<Place, std::error_code> open_place(int base, const std::string& path);

// Whether this process may take `node`, found in a directory with the status `folder`, as the
// system judges a node that another user may have planted in a folder that anyone writes: in
// one with the sticky bit and write permission for all (/tmp), only a node that this process's
// effective user or the folder's owner owns. The system keeps this rule for each link that a
// path's walk follows at its end (protected_symlinks) and for what an open that may create a
// file finds there (protected_regular and protected_fifos at their first level; any other kind
// of node always), refusing with EACCES.
bool is_trusted_in(const struct stat& node, const struct stat& folder);

// Which links a walk follows. Neither follows a link that `is_trusted_in` refuses.
enum class LinkOwners {
  Any,  // a link of any owner besides
  Own,  // only a link that the effective user or root owns: another user's link is not followed
};

// The end of a chain of symbolic links.
struct LinkEnd {
  Place place;  // the file the chain leads to, the name a dangling link makes, or a link
  // What stands at `place`, looked at itself (a link is not followed); none when nothing does
  // (a dangling link), or when the system answers otherwise inside /proc and /dev.
  std::optional<struct stat> node;
  bool into_system = false;  // the chain enters /proc or /dev, where the system has a say
  // The chain stops at a link that the walk may not follow: `place` names that link, which is
  // neither read nor followed.
  bool at_foreign_link = false;
};

// Follows the chain of symbolic links that starts at `start` (a name in its opened directory),
// each link looked at and read through one descriptor of its own (O_PATH, which opens nothing),
// in its opened directory, and its target taken from there. The links in /proc are the
// system's own (/proc/self/fd/1 may name a pipe): the chain stops at one and leaves it to the
// system. A missing last name ends the chain (a dangling link); any other error of the walk (a
// directory that cannot be searched, a link loop, more than 40 links) is returned, never taken
// for the chain's end, except inside /proc and /dev, where why a name cannot be looked at is
// left to the system.
// The chain stops at the first link that `owners` does not follow, the one at `start` included.
tl::expected<LinkEnd, std::error_code> follow_links(Place start,
                                                    LinkOwners owners = LinkOwners::Any);

}  // namespace qel
