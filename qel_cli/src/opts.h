#pragma once

// The whole command line: the fifteen global options, accepted before the command and after
// it at any depth, and the one command.

#include <string>
#include <variant>
#include <vector>

#include "qel_cli/src/commands/command_line.h"
#include "qel_cli/src/commands/top_level_cmds.h"
#include "qel_cli/src/context/global_options.h"

namespace qel::cli {

// The parsed command line: the global option values and the command.
struct Opts : GlobalOptions {
  Commands cmd;
};

constexpr auto command_line(Tag<Opts>) {
  constexpr std::string_view k_key_file = "--key-file";
  return command<Opts>("qel", "").args(
      option(&Opts::server, "--server").short_name('s').help("Server address").global(),
      flag(&Opts::no_tls, "--no-tls").help("Disable TLS (e.g. for localhost connection)").global(),
      flag(&Opts::http, "--http").help("Choose http connection instead of gRPC").global(),
      option(&Opts::key_file, k_key_file)
          .short_name('k')
          .help("Load key from file (pkcs8)")
          .path()
          .conflicts_with("--vault-addr")
          .conflicts_with("--vault-token")
          .conflicts_with("--vault-key-name")
          .global(),
      option(&Opts::key_algorithm, "--key-algorithm")
          .help("Force digest signing mode for Ed25519 key file (only valid value: \"ed25519ph\")")
          .requires_arg(k_key_file)
          .conflicts_with("--vault-addr")
          .conflicts_with("--vault-token")
          .conflicts_with("--vault-key-name")
          .global(),
      option(&Opts::profile, "--profile")
          .short_name('p')
          .help("Use a profile from a config file for global options")
          .global(),
      option(&Opts::context_id, "--context-id")
          .short_name('c')
          .help("Set context ID. Parsed as Hex")
          .global(),
      option(&Opts::vault_addr, "--vault-addr")
          .help("Vault Transit server address")
          .requires_arg("--vault-token")
          .requires_arg("--vault-key-name")
          .global(),
      option(&Opts::vault_token, "--vault-token")
          .help("Vault token for authentication")
          .secret()
          .global(),
      option(&Opts::vault_key_name, "--vault-key-name").help("Vault key name to use").global(),
      option(&Opts::vault_mount, "--vault-mount")
          .help("Optional mount point for Vault Transit (default: \"transit\")")
          .global(),
      option(&Opts::vault_namespace, "--vault-namespace")
          .help("Vault enterprise namespace")
          .global(),
      option(&Opts::vault_algorithm, "--vault-algorithm")
          .help("Vault algorithm: \"ed25519\", \"ed25519ph\", or \"p256\" (default: \"ed25519\")")
          .global(),
      option(&Opts::ca_cert, "--ca-cert")
          .help("Path to additional CA certificate PEM file (added to native roots)")
          .path()
          .global(),
      subcommands(&Opts::cmd),
      option(&Opts::verbose, "--verbose").help("Set log level (default: no logging)").global());
}

// How parsing ends when no command is to run: help, a version, or a usage error, each with its
// text for standard output or standard error and the process status.
struct ParseExit {
  int status = 0;
  std::string out;
  std::string err;
};

// Parses the process arguments (the program path first; its file name is shown in usage).
// Only the branch of the command tree that the arguments name is declared; the answer is the
// one the whole tree gives.
std::variant<Opts, ParseExit> parse_opts(const std::vector<std::string>& args);
// The same parse against the whole command tree declared at once: what `parse_opts` must agree
// with.
std::variant<Opts, ParseExit> parse_opts_whole_tree(const std::vector<std::string>& args);

}  // namespace qel::cli
