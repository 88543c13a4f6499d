/*
 * Turns the codecs write functions' std::error_code failures into CliError results, and makes
 * directories with a chosen mode. write_failure picks the form. A WriteRefusal::Device refusal
 * becomes a message that names the path, and any other code stays the system's error.
 * replace_file, prepare_file and commit_file all go through it, so a one-shot write and a prepared
 * write report failures the same way. create_directory first makes the missing parents with
 * default permissions, then makes the last part itself with `mode`.
 */
#include "qel_cli/src/utils/replace_file.h"

#include <sys/stat.h>

#include <filesystem>

#include "codecs/src/debug_escape.h"
#include "codecs/src/os_error_text.h"

namespace qel::cli {
namespace {

namespace fs = std::filesystem;

// Wraps the system error unchanged, so the message is the system's own text.
tl::unexpected<CliError> os_failure(std::error_code error) {
  return tl::unexpected(CliError::os_error(error));
}

}  // namespace

std::string write_error_text(const std::string& path, std::error_code error) {
  // A refusal names the path: no system call failed, so no system error says where.
  if (error == WriteRefusal::Device) return os_error_text(error) + ": " + debug_string(path);
  return os_error_text(error);
}

namespace {

// Only the device refusal gets a message of its own; every other code, including a failed system
// call, is passed on as an OS error.
tl::unexpected<CliError> write_failure(const std::string& path, std::error_code error) {
  if (error == WriteRefusal::Device) return cli_fail(write_error_text(path, error));
  return os_failure(error);
}

}  // namespace

CliResult<void> replace_file(const std::string& path, std::string_view bytes,
                             const ReplaceOptions& options, HeldFile* held) {
  // With a non-null `held`, the held file may take the bytes; the result is still judged only by
  // `written`.
  auto written = write_whole_file(path, bytes, options, held);
  if (written) return {};
  return write_failure(path, written.error());
}

CliResult<PreparedWrite> prepare_file(const std::string& path, const ReplaceOptions& options) {
  auto prepared = prepare_write(path, options);
  if (!prepared) return write_failure(path, prepared.error());
  return std::move(*prepared);
}

// `path` is used only to word a failure; the target was fixed when `write` was prepared.
CliResult<void> commit_file(PreparedWrite& write, const std::string& path,
                            std::string_view bytes) {
  auto written = write.commit(bytes);
  if (written) return {};
  return write_failure(path, written.error());
}

CliResult<void> create_directory(const std::string& path, mode_t mode) {
  fs::path directory(path);
  // "a/b/" names "a/b": its last part is the one made with `mode`.
  if (!directory.has_filename()) directory = directory.parent_path();
  std::error_code error;
  // A bare name such as "a" has no parent, so nothing is created before the mkdir.
  if (directory.has_parent_path()) {
    fs::create_directories(directory.parent_path(), error);
    if (error) return os_failure(error);
  }
  // mkdir applies the umask to `mode`, so the final permissions can be narrower than asked.
  if (::mkdir(directory.c_str(), mode) == 0) return {};
  // The error is read at once, before is_directory can change errno.
  const std::error_code made = last_system_error();
  // EEXIST alone is not accepted. A file at the path still fails with mkdir's error, while a
  // directory, or a link to one, counts as made. The error_code overload makes a failed stat yield
  // false instead of throwing.
  if (made == std::errc::file_exists && fs::is_directory(directory, error)) return {};
  return os_failure(made);
}

}  // namespace qel::cli
