/*
 * Ends the process with _exit, so no exit handlers or static destructors run.
 */
#include "qel_cli/src/process_exit.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "qel_cli/src/output.h"

namespace qel::cli {

void end_process(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

void end_with_error(std::string_view message) {
  // Buffered stdio output leaves before the error line does.
  std::fflush(nullptr);
  write_stderr("error: " + std::string(message) + "\n");
  ::_exit(1);
}

}  // namespace qel::cli
