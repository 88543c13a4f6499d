// The grammar of `qel create`: the subcommands, their hidden aliases and hidden members, the
// help pages, and the subcommands whose work has not arrived yet.

#include <gtest/gtest.h>

#include "sdk/tests/golden.h"
#include "tests/e2e/qel_run.h"

namespace qel::test_support {
namespace {

// Checks the command-line grammar of `qel create` end to end by running the binary inside a
// QelSandbox and comparing help pages, outputs and usage errors with tables of expected results.
// Each test builds a fixed array of cases and passes it, with the sandbox, to one helper:
// expect_help_pages, expect_runs or expect_usage_errors. Adding a case therefore means adding a
// row. No server address is given, so subcommands that need a ledger are driven only far enough to
// show that their options were parsed.
TEST(CreateGrammarE2e, HelpPages) {
  QelSandbox sandbox;
  // Rows give the arguments, the golden page, the expected exit status and a flag. Only the rows
  // that reach a help page without -h or --help expect status 2. Aliases belong to their level:
  // top-level "c" opens create's page, while "create c" is collection metadata. "create a" opens
  // account metadata, not the "account" page, and "create d" stands for directory-entry with its
  // own "a" and "l".
  const HelpCase cases[] = {
      {{"create"}, "help/create.txt", 2, true},
      {{"c", "--help"}, "help/create.txt", 0, false},
      {{"create", "account", "--help"}, "help/create_account.txt", 0, false},
      {{"create", "a", "-h"}, "help/create_account_metadata.txt", 0, false},
      {{"create", "as", "-h"}, "help/create_account_set.txt", 0, false},
      {{"create", "t", "-h"}, "help/create_transfer.txt", 0, false},
      {{"create", "lock", "-h"}, "help/create_lock.txt", 0, false},
      {{"create", "rl", "-h"}, "help/create_release_lock.txt", 0, false},
      {{"create", "rfc", "-h"}, "help/create_redeem_locks_for_cycle.txt", 0, false},
      {{"create", "kp", "-h"}, "help/create_key_pair.txt", 0, false},
      {{"create", "i", "-h"}, "help/create_image.txt", 0, false},
      {{"create", "ot", "-h"}, "help/create_offline_token.txt", 0, false},
      {{"create", "rb", "-h"}, "help/create_role_binding.txt", 0, false},
      {{"create", "directory-entry"}, "help/create_directory_entry.txt", 2, true},
      {{"create", "d", "-h"}, "help/create_directory_entry.txt", 0, false},
      {{"create", "d", "a", "-h"}, "help/create_directory_entry_alias.txt", 0, false},
      {{"create", "d", "l", "-h"}, "help/create_directory_entry_ledger.txt", 0, false},
  };
  expect_help_pages(sandbox, cases);
  QEL_SKIP_IF_ACCEPTING();
}

// Aliases and hidden subcommands are accepted. The local subcommands answer at once; those
// that need a server stop at the missing address, after their options have been read.
TEST(CreateGrammarE2e, AliasesAndHiddenSubcommands) {
  QelSandbox sandbox;
  // Rows are name, arguments, exit status, expected standard output and expected error lines. The
  // key-pair rows show that the key is generated, and with --fp also written, before the uuid
  // format is refused. The offline token accepts a dashed 32-digit account and the largest 64-bit
  // value, 18446744073709551615.
  const QelCase cases[] = {
      {"key pair", {"create", "kp", "-a", "ed25519", "-f", "uuid"}, 1, "",
       {"key pair is:", "error: Unsupported format"}},
      {"key pair short alias",
       {"create", "k", "-a", "p256", "--fp", "keys.der", "-f", "uuid"},
       1,
       "",
       {"created key pair file: \"keys.der\"", "public key is:", "error: Unsupported format"}},
      {"hidden collection metadata",
       {"create", "c", "-n", "N", "-d", "D"},
       1,
       "",
       {"error: server addr missing"}},
      {"hidden offline token",
       {"create", "ot", "-a", "0100000000000000-0000000000000000", "-v", "18446744073709551615"},
       1,
       "",
       {"error: server addr missing"}},
      {"image without source",
       {"create", "image", "-n", "logo"},
       1,
       "",
       {"error: neither image file or data given"}},
      {"uuid", {"create", "u", "-m", "0"}, 0, "", {}},
  };
  expect_runs(sandbox, cases);
}

TEST(CreateGrammarE2e, InlineOptionErrors) {
  QelSandbox sandbox;
  // Each row must fail while options are parsed. Algorithm and format values are case-sensitive,
  // and --data excludes --file. An account of 31 hex digits has the wrong length, and
  // 18446744073709551616 is one past the 64-bit value accepted above. collection-metadata needs
  // more than -n.
  const UsageCase cases[] = {
      {{"create", "key-pair"}, "error: the following required arguments were not provided:"},
      {{"create", "key-pair", "-a", "P256"},
       "error: invalid value 'P256' for '--algorithm <ALGORITHM>'"},
      {{"create", "key-pair", "-a", "ED25519"},
       "error: invalid value 'ED25519' for '--algorithm <ALGORITHM>'"},
      {{"create", "key-pair", "-a", "p256", "-f", "HEX"},
       "error: invalid value 'HEX' for '--format <FORMAT>'"},
      {{"create", "image", "-n", "logo", "--data", "X", "--file", "logo.png"},
       "error: the argument '--data <DATA>' cannot be used with '--file <FILE>'"},
      {{"create", "ot", "-a", "0100000000000000000000000000000", "-v", "1"},
       "error: invalid value '0100000000000000000000000000000' for '--account <ACCOUNT>': invalid "
       "length for raw ID byte slice"},
      {{"create", "ot", "-a", "01000000000000000000000000000000", "-v", "18446744073709551616"},
       "error: invalid value '18446744073709551616' for '--value <VALUE>': number too large to fit "
       "in target type"},
      {{"create", "uuid", "-m", "1", "-m", "2"},
       "error: the argument '--multiple <MULTIPLE>' cannot be used multiple times"},
      {{"create", "collection-metadata", "-n", "N"},
       "error: the following required arguments were not provided:"},
      {{"create", "nothing"}, "error: unrecognized subcommand 'nothing'"},
  };
  expect_usage_errors(sandbox, cases);
}

}  // namespace
}  // namespace qel::test_support
