#pragma once

// Two users besides the one who runs the tests, for tests of what one user's nodes do to
// another's run; header-only so that every library's tests can use it. Acting as them needs
// root (as in the sandbox and in CI); the tests skip elsewhere. They are numbers only: no
// account is needed.

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

namespace qel::testing {

// Plants nodes in folders that anyone writes ("nobody").
inline constexpr uid_t k_other_user = 65534;
// Runs the code under test: neither root (which the sticky bit does not hold back) nor the
// other user.
inline constexpr uid_t k_third_user = 65533;

// Whether this process may act as other users.
inline bool can_act_as_other_users() { return ::geteuid() == 0; }

// Makes the calling process (a child, after fork) the user `user`, with the group of the same
// number and no other group; false when the system refuses.
inline bool become_user(uid_t user) {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, user) == 0 &&
         ::setresuid(user, user, user) == 0;
}

}  // namespace qel::testing
