#pragma once

// What a create handler takes from the run, each part at the moment it needs it: the ledger
// client (built on first use), the context id, the signer's public key and kind, the image
// store, and the two output streams. Handlers see the run only through this, so that every
// local check comes before the client is first asked for, and so that tests can run them over a
// fake client.

#include <string>
#include <string_view>

#include "qel_cli/src/cli_error.h"
#include "sdk/src/http/image_client.h"

namespace qel {
class QelCoreClient;
}

namespace qel::cli {

class Context;

class CreateRun {
 public:
  virtual ~CreateRun() = default;
  // The run's one ledger client; the first call builds it.
  virtual QelCoreClient& ledger_client() = 0;
  // A copy of the run's context id bytes; empty when none was given.
  virtual std::string context_id() const = 0;
  // The public key bytes of the run's signer, or the failure "signer missing".
  virtual CliResult<std::string> signer_public_key() = 0;
  // False only under the Vault signer, whose key is never made or held here.
  virtual bool local_keys() const = 0;
  // A client of the image store at the ledger's address; "server addr missing" without one.
  virtual CliResult<ImageClient> image_client() = 0;
  // One result and a line end on standard output; a failed write is the command's failure.
  virtual CliResult<void> print_line(std::string_view result) = 0;
  // A label or note on standard error, exactly as given (its line end included).
  virtual void note(std::string_view text) = 0;
};

// The run's context as the create handlers see it; results and notes go to the process's own
// standard output and error.
class ContextRun final : public CreateRun {
 public:
  explicit ContextRun(Context& context) : context_(context) {}

  QelCoreClient& ledger_client() override;
  std::string context_id() const override;
  CliResult<std::string> signer_public_key() override;
  bool local_keys() const override;
  CliResult<ImageClient> image_client() override;
  CliResult<void> print_line(std::string_view result) override;
  void note(std::string_view text) override;

 private:
  Context& context_;
};

}  // namespace qel::cli
