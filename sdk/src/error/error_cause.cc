/*
 * Sorts system I/O errors into connection-fault tags and picks the suffix that a lost answer's
 * line gets for the server that was asked.
 */
#include "sdk/src/error/error_cause.h"

namespace qel {

ConnectionFault io_fault(std::error_code error) {
  if (error == std::errc::connection_reset || error == std::errc::connection_aborted ||
      error == std::errc::not_connected || error == std::errc::broken_pipe) {
    return ConnectionFault::Interrupted;
  }
  return ConnectionFault::Other;
}

ErrorCause io_cause(std::error_code error) { return {error.message(), io_fault(error)}; }

std::string_view may_have_applied(AskedServer server) {
  switch (server) {
    case AskedServer::Ledger:
      return "; the ledger may have applied it";
    case AskedServer::Directory:
      return "; the directory may have applied it";
    case AskedServer::Other:
      break;
  }
  // Reached for Other and for any value outside the three enumerators, so every input gets a
  // suffix.
  return "; the server may have applied it";
}

}  // namespace qel
