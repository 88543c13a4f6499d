#pragma once

// Where a path and a chain of symbolic links lead, judged one opened directory at a time: no
// whole path is ever formed, so a link whose full path passes the system's limit (a deep
// working directory) is followed like any other. Used by the file writer.
//
// The walk reads links itself, so the system's protected_symlinks (which keeps a process from
// following, in a folder that anyone writes, a link that another user planted there) never
// sees it: a walk that must not follow such links asks for `LinkOwners::own`.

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
// keeps the path's last name there; the system's error.
tl::expected<Place, std::error_code> open_place(int base, const std::string& path);

// Which links a walk follows.
enum class LinkOwners {
  any,  // every link
  own,  // only a link that the effective user or root owns: another user's link is not followed
};

// The end of a chain of symbolic links.
struct LinkEnd {
  Place place;               // the file the chain leads to, or the name a dangling link makes
  bool into_system = false;  // the chain enters /proc or /dev, where it is left to the system
  // The chain stops at a link that another user owns (`LinkOwners::own`): `place` names that
  // link, which is neither read nor followed.
  bool at_foreign_link = false;
};

// Follows the chain of symbolic links that starts at `path`, each link read in its opened
// directory and its target taken from there. The links inside /proc and /dev are the system's
// own (/proc/self/fd/1 may name a pipe): the chain is not followed there. A missing last name
// ends the chain (a dangling link); any other error of the walk (a directory that cannot be
// searched, a link loop, more than 40 links) is returned, never taken for the chain's end. With
// `LinkOwners::own` the chain stops at the first link that another user owns, the one at `path`
// included, and at such a link where it enters /proc or /dev (a folder there, /dev/shm, is one
// that anyone writes).
tl::expected<LinkEnd, std::error_code> follow_links(const std::string& path,
                                                    LinkOwners owners = LinkOwners::any);

}  // namespace qel
