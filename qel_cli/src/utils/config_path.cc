/*
 * Finds the per-user qel configuration directory from HOME, else from the password database entry
 * of the real user id.
 */
#include "qel_cli/src/utils/config_path.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

namespace qel::cli {
namespace {

std::optional<std::string> password_database_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it sets no limit, and 16384 bytes are used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

}  // namespace

CliResult<std::string> qel_config_path() {
  std::optional<std::string> home;
  if (const char* env = ::getenv("HOME"); env != nullptr && env[0] != '\0') {
    home = env;
  } else {
    home = password_database_home();
  }
  if (!home) return cli_fail("no home directory found");
  while (home->size() > 1 && home->back() == '/') home->pop_back();
  // Trailing slashes are stripped down to one character, so "/" and "///" end here without a
  // doubled slash.
  if (*home == "/") return std::string("/.config/qel/");
  // "/home/u/" became "/home/u", giving "/home/u/.config/qel/".
  return *home + "/.config/qel/";
}

}  // namespace qel::cli
