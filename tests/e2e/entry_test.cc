// The entry point as an operator meets it: versions, help, usage errors, context errors, the
// final error line, closed output and the debug record of a failed command.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "codecs/src/base64.h"
#include "sdk/tests/golden.h"
#include "signing/src/ed25519.h"
#include "tests/e2e/ledger_fixture.h"
#include "tests/e2e/qel_run.h"
#include "tests/ledger/test_ledger.h"

namespace qel::test_support {
namespace {

TEST(EntryTest, Versions) {
  QelSandbox sandbox;
  // -V is accepted only at the top level; after a subcommand it is an unexpected argument and the
  // run exits 2.
  const QelCase cases[] = {
      {"-V alone", {"-V"}, 0, "qel 1.7.0\n", {}},
      {"-V belongs to the top level",
       {"convert", "-V"},
       2,
       "",
       {"error: unexpected argument '-V' found", "", "Usage: qel convert [OPTIONS] <COMMAND>", "",
        "For more information, try '--help'."}},
  };
  expect_runs(sandbox, cases);
  const ChildResult version = sandbox.run({"--version"});
  EXPECT_EQ(version.status, 0);
  // The long form adds a seven-character commit and the build time to nanoseconds, and ends with a
  // blank line.
  EXPECT_TRUE(std::regex_match(
      version.out,
      std::regex(
          R"(qel 1\.7\.0 \(commit \w{7}, built \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}Z\)\n\n)")))
      << version.out;
}

TEST(EntryTest, HelpPages) {
  QelSandbox sandbox;
  // A command given alone prints its page and exits 2; help that is asked for, through --help, -h
  // or the help subcommand and also through an alias such as cv, exits 0.
  const HelpCase cases[] = {
      {{}, "help/qel.txt", 2, true},
      {{"--help"}, "help/qel.txt", 0, false},
      {{"convert"}, "help/convert.txt", 2, true},
      {{"cv", "-h"}, "help/convert.txt", 0, false},
      {{"convert", "id", "--help"}, "help/convert_id.txt", 0, false},
      {{"convert", "message", "-h"}, "help/convert_message.txt", 0, false},
      {{"help"}, "help/qel.txt", 0, false},
      {{"help", "cv", "id"}, "help/convert_id.txt", 0, false},
      {{"convert", "help", "message"}, "help/convert_message.txt", 0, false},
  };
  expect_help_pages(sandbox, cases);
  QEL_SKIP_IF_ACCEPTING();
}

TEST(EntryTest, UsageErrors) {
  QelSandbox sandbox;
  // Each is refused while parsing: conflicting or duplicated options, Vault options missing their
  // partners, and values outside a fixed set, which are case-sensitive ('DEBUG' is refused, while
  // 'debug' is accepted below).
  const UsageCase cases[] = {
      {{"--no-tls"}, "error: 'qel' requires a subcommand but one was not provided"},
      {{"-k", "key.der", "--vault-addr", "http://v", "--vault-token", "t", "--vault-key-name", "k",
        "convert", "id", "00"},
       "error: the argument '--key-file <KEY_FILE>' cannot be used with '--vault-addr "
       "<VAULT_ADDR>'"},
      {{"convert", "id", "00", "--key-algorithm", "ed25519ph"},
       "error: the following required arguments were not provided:"},
      {{"--vault-addr", "http://v", "convert", "id", "00"},
       "error: the following required arguments were not provided:"},
      {{"--verbose", "DEBUG", "convert", "id", "00"},
       "error: invalid value 'DEBUG' for '--verbose <VERBOSE>'"},
      {{"-s", "a", "-s", "b", "convert", "id", "00"},
       "error: the argument '--server <SERVER>' cannot be used multiple times"},
      {{"convert", "id", "-t", "HexStr", "00"}, "error: invalid value 'HexStr' for '--to <TO>'"},
      {{"bogus"}, "error: unrecognized subcommand 'bogus'"},
      {{"help", "convert", "bogus"}, "error: unrecognized subcommand 'bogus'"},
  };
  expect_usage_errors(sandbox, cases);
}

// One argument that takes a value, as the grammar lists it (grammar_listing.cc).
struct ListedArgument {
  std::string kind;  // "text", "secret" (text never shown) or "path"
  // The argument as error messages name it, such as '--contract <CONTRACT>'.
  std::string display;
  std::vector<std::string> args;  // "{}" stands for the value
};

// Runs the listing program and splits each line on tabs into kind, display and the words that
// reach the argument; a line with fewer than three fields is flagged as a failure and skipped, so
// one bad line does not hide the rest.
std::vector<ListedArgument> listed_arguments(const QelSandbox& sandbox) {
  const ChildResult listing = sandbox.run_program(QEL_GRAMMAR_LISTING, {});
  EXPECT_EQ(listing.status, 0) << listing.err;
  std::vector<ListedArgument> listed;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream words(line);
    for (std::string word; std::getline(words, word, '\t');) fields.push_back(word);
    if (fields.size() < 3) {
      ADD_FAILURE() << "listing line: " << line;
      continue;
    }
    listed.push_back({fields[0], fields[1], {fields.begin() + 2, fields.end()}});
  }
  return listed;
}

// "create transfer --contract <CONTRACT>": the commands down to the argument, and the argument.
std::string command_and_display(const ListedArgument& arg) {
  std::string out;
  for (const std::string& word : arg.args) {
    // Collection stops at the first option, value placeholder or 'x', so a global argument gives
    // its display alone ('--vault-token <VAULT_TOKEN>') while a command's gives its words first
    // ('create transfer --contract <CONTRACT>').
    if (word.starts_with("-") || word == "{}" || word == "x") break;
    out += word + " ";
  }
  return out + arg.display;
}

// Every argument of every command gets the same value with one byte that is not UTF-8. A text
// value is refused as the command line is parsed, naming the argument, and the ledger receives
// nothing. A secret is refused the same way, and its value shows on neither stream, with
// logging asked for or not. A path is the file system's bytes and is taken as given.
TEST(EntryTest, TextValuesMustBeUtf8PathsAreBytes) {
  LedgerSandbox s;
  const std::vector<ListedArgument> listed = listed_arguments(s.sandbox);
  ASSERT_FALSE(listed.empty());
  // 's.SECRET' is eight bytes, so the 0xff byte sits at index 8, the index the fault text below
  // names.
  const std::string value = "s.SECRET\xff";
  // Appends the listed words to the given prefix and puts the value in for each '{}'; the joined
  // line is traced so that a failure shows the whole command.
  const auto run = [&](const ListedArgument& arg, std::vector<std::string> args) {
    args.insert(args.end(), arg.args.begin(), arg.args.end());
    for (auto& word : args) {
      if (word == "{}") word = value;
    }
    std::string joined;
    for (const auto& word : args) joined += word + " ";
    SCOPED_TRACE(joined);
    return s.sandbox.run(s.grpc(args));
  };
  const std::string fault = "': invalid utf-8 sequence of 1 bytes from index 8";
  // U+FFFD, the lossy reading of the byte
  const auto refusal = [&](const std::string& display) {
    return "error: invalid value 's.SECRET\xEF\xBF\xBD' for '" + display + fault;
  };
  const auto secret_refusal = [&](const std::string& display) {
    // A secret's refusal names the argument but leaves out the value.
    return "error: invalid value for '" + display + fault;
  };
  std::vector<std::string> secrets;
  std::vector<std::string> paths;
  for (const ListedArgument& arg : listed) {
    SCOPED_TRACE(arg.display);
    if (arg.kind == "text") {
      const ChildResult result = run(arg, {});
      EXPECT_EQ(result.status, 2) << result.err;
      EXPECT_EQ(result.out, "");
      const auto lines = result.err_lines();
      EXPECT_EQ(lines.empty() ? "" : lines.front(), refusal(arg.display)) << result.err;
    } else if (arg.kind == "secret") {
      secrets.push_back(command_and_display(arg));
      // Each secret is tried once plainly and once with trace logging, and the value must not
      // appear on stderr either time.
      for (const std::vector<std::string>& before :
           {std::vector<std::string>{}, std::vector<std::string>{"--verbose", "trace"}}) {
        const ChildResult result = run(arg, before);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.out, "");
        const auto lines = result.err_lines();
        EXPECT_EQ(lines.empty() ? "" : lines.front(), secret_refusal(arg.display)) << result.err;
        EXPECT_EQ(result.err.find("s.SECRET"), std::string::npos) << result.err;
      }
    } else {
      // Any kind other than the three fails here, so a new kind has to be handled.
      EXPECT_EQ(arg.kind, "path");
      paths.push_back(command_and_display(arg));
    }
  }
  // All refusals happen before any request, over gRPC or HTTP.
  EXPECT_TRUE(s.ledger.calls().empty());
  EXPECT_TRUE(s.ledger.http_requests().empty());
  // These exact lists make any new argument show up here, so it has to be classified.
  EXPECT_EQ(secrets, (std::vector<std::string>{"--vault-token <VAULT_TOKEN>",
                                               "auth --password <PASSWORD>",
                                               "tarsil-auth --client-secret <CLIENT_SECRET>"}));
  // Every argument whose value is opened, created or listed as a file, and no other.
  EXPECT_EQ(paths, (std::vector<std::string>{"--key-file <KEY_FILE>",
                                             "--ca-cert <CA_CERT>",
                                             "create image --file <FILE>",
                                             "create key-pair --file-path <FILE_PATH>",
                                             "create transfer --contract <CONTRACT>",
                                             "endorse contract --path <PATH>",
                                             "endorse contract --output <OUTPUT>",
                                             "invoke action --file <FILE>",
                                             "issue token --from <FROM>",
                                             "redeem token --token <TOKEN>",
                                             "run <FILE>",
                                             "show contract <PATH>",
                                             "update role-rules --file <FILE>",
                                             "verify offline-token --file <FILE>",
                                             "verify redeemable-token --master <MASTER>",
                                             "verify redeemable-token --file <FILE>"}));
  // A path value may still fail, for example on a missing file, but never with the UTF-8 refusal
  // for that argument.
  for (const ListedArgument& arg : listed) {
    if (arg.kind != "path") continue;
    SCOPED_TRACE(arg.display);
    const ChildResult result = run(arg, {});
    EXPECT_EQ(result.err.find("'" + arg.display + fault), std::string::npos) << result.err;
  }
}

// A file name that is not UTF-8 is the file system's: each argument that names a file to read
// opens it by its bytes, and what fails is the file's content, not the command line.
TEST(EntryTest, FileNamesNeedNotBeUtf8) {
  LedgerSandbox s;
  // The 0xff byte makes the name invalid UTF-8; the file exists, so each command gets past opening
  // it.
  const std::string name = "bad\xff.tok";
  s.sandbox.write(name, "not a token");
  const std::string from = "01800002000000000300000000000003";
  const std::string to = "01800002000000000400000000000003";
  const std::string undecodable =
      "error: failed to decode Protobuf message: invalid wire type value: 6";
  // Token arguments report an invalid token file by its name and the others report the decode
  // failure of its content; either way the error is about what the file holds.
  const QelCase cases[] = {
      {"redeem token --token",
       s.grpc({"redeem", "token", "--token", name, "--account", from}),
       1,
       "",
       {"error: invalid token file: " + name}},
      {"issue token --from",
       s.grpc({"issue", "token", "--from", name, "--values", "1", "--to", "AAAA"}),
       1,
       "",
       {"error: invalid token file: " + name}},
      {"verify redeemable-token --master",
       s.grpc({"verify", "redeemable-token", "--master", name, "--file", name}),
       1,
       "",
       {undecodable}},
      {"create transfer --contract",
       s.grpc({"create", "transfer", "-f", from, "-t", to, "-a", "1", "--contract", name}),
       1,
       "",
       {undecodable}},
  };
  expect_runs(s.sandbox, cases);
  // None of the cases reaches the ledger.
  EXPECT_TRUE(s.ledger.calls().empty());
}

// A word that names a subcommand is that subcommand, also where a command wants an argument
// before its subcommands (run, show account); help comes only when asked for or for a command
// given alone, and anything the grammar lacks is refused.
TEST(EntryTest, SubcommandWordsAndRefusals) {
  QelSandbox sandbox;
  // Help is found for subcommands of commands that take an argument, whether asked for through
  // 'help' or through --help.
  const HelpCase pages[] = {
      {{"run", "help", "batch"}, "help/run_batch.txt"},
      {{"run", "batch", "--help"}, "help/run_batch.txt"},
      {{"show", "account", "help", "depth"}, "help/show_account_depth.txt"},
      {{"help", "help"}, "help/help.txt"},
  };
  expect_help_pages(sandbox, pages);
  QEL_SKIP_IF_ACCEPTING();
  // run batch takes no positional argument; after '--' every word is positional, so 'id' is not
  // found as a subcommand and the top-level usage is printed; with --vault-addr alone both
  // required partners are listed.
  const QelCase cases[] = {
      {"run batch FILE",
       {"run", "batch", "f.yaml"},
       2,
       "",
       {"error: unexpected argument 'f.yaml' found", "", "Usage: qel run batch [OPTIONS]", "",
        "For more information, try '--help'."}},
      {"unknown option before a command",
       {"--bogus", "create"},
       2,
       "",
       {"error: unexpected argument '--bogus' found", "", "Usage: qel [OPTIONS] <COMMAND>", "",
        "For more information, try '--help'."}},
      {"words after --",
       {"convert", "--", "id", "00"},
       2,
       "",
       {"error: unrecognized subcommand 'id'", "", "Usage: qel [OPTIONS] <COMMAND>", "",
        "For more information, try '--help'."}},
      {"both Vault partners missing",
       {"create", "uuid", "--vault-addr", "a"},
       2,
       "",
       {"error: the following required arguments were not provided:",
        "  --vault-token <VAULT_TOKEN>", "  --vault-key-name <VAULT_KEY_NAME>", "",
        "Usage: qel create uuid [OPTIONS]", "", "For more information, try '--help'."}},
  };
  expect_runs(sandbox, cases);
}

TEST(EntryTest, ContextErrorsEndBeforeTheCommand) {
  QelSandbox sandbox;
  sandbox.write("junk.der", "not a key");
  const std::string missing = (sandbox.work() / "missing.der").string();
  // These exit 1, not the 2 of a parse error: the command line parsed, and building what the
  // command needs failed afterwards; the key algorithm name is exact, so 'ED25519PH' is refused.
  const QelCase cases[] = {
      // Global options after the subcommand at depth 3 reach the context all the same.
      {"context id",
       {"convert", "message", "[1]", "role", "-c", "zz"},
       1,
       "",
       {"error: Invalid hex string for context_id: Invalid character 'z' at position 0"}},
      {"key file",
       {"-k", missing, "convert", "id", "00"},
       1,
       "",
       {"error: file not found: " + missing}},
      {"key algorithm",
       {"-k", "junk.der", "--key-algorithm", "ED25519PH", "convert", "id", "00"},
       1,
       "",
       {"error: invalid value 'ED25519PH' for --key-algorithm: only 'ed25519ph' is supported"}},
      {"server address",
       {"convert", "id", "00", "--server", "https://ledger"},
       1,
       "",
       {"error: invalid uri character"}},
      {"CA file",
       {"-s", "ledger:443", "--ca-cert", "nope.pem", "convert", "id", "00"},
       1,
       "",
       {"error: failed to read CA cert file: nope.pem"}},
      {"Vault algorithm",
       {"--vault-addr", "http://127.0.0.1:1", "--vault-token", "t", "--vault-key-name", "k",
        "--vault-algorithm", "rsa", "convert", "id", "00"},
       1,
       "",
       {"error: unsupported vault algorithm: rsa"}},
  };
  expect_runs(sandbox, cases);
  // Written after the cases above so that they ran without a config file; a profile lacking its
  // key now fails a command that needs no key and names no profile.
  sandbox.write("cli_config.toml", "[profile.staging]\naddr = \"h:1\"\n");
  const QelCase config[] = {
      {"a profile without key fails every run",
       {"convert", "id", "00"},
       1,
       "",
       {"error: missing configuration field \"profile.staging.key\""}},
  };
  expect_runs(sandbox, config);
}

// A profile name the file does not hold would fall back to the top-level settings (often
// production) and sign requests there: the run ends before anything is sent.
TEST(EntryTest, ProfileTheFileDoesNotHoldEndsTheRun) {
  TestLedger ledger;
  QelSandbox sandbox;
  const std::string key =
      encode_base64(signing::Ed25519::new_key_pair_exportable().value().first);
  // The config file gets the key encoded above; key.der holds a separately made key and is named
  // only by the run without a config file.
  sandbox.write("key.der", signing::Ed25519::new_key_pair_exportable().value().first);
  const std::string at = ledger.address();
  const std::vector<std::string> find_banks = {"--no-tls", "find", "banks", "-f", "json"};
  const auto with_profile = [&](const std::string& name) {
    std::vector<std::string> args = {"-p", name};
    args.insert(args.end(), find_banks.begin(), find_banks.end());
    return args;
  };
  // -s and -k are given, yet a named profile with no config file still ends the run.
  const QelCase no_file[] = {
      {"no file", {"-p", "prod", "-s", at, "-k", "key.der", "--no-tls", "find", "banks"}, 1, "",
       {"error: profile \"prod\" not found: no readable cli_config.toml in the current directory"}},
  };
  expect_runs(sandbox, no_file);
  // The top-level settings and both profiles point at the test ledger, so any run that gets past
  // profile lookup reaches it.
  sandbox.write("cli_config.toml", "addr = \"" + at + "\"\nkey = \"" + key +
                                       "\"\n[profile.staging]\nkey = \"" + key + "\"\naddr = \"" +
                                       at + "\"\n[profile.prod]\nkey = \"" + key + "\"\n");
  // The error lists the profiles the file holds, 'prod' before 'staging' though the file gives
  // them in the other order; a tab in the name is shown escaped.
  const QelCase misspelled[] = {
      {"a misspelled name", with_profile("stagign"), 1, "",
       {"error: profile \"stagign\" not found in cli_config.toml (profiles: \"prod\", \"staging\")"}},
      {"names are exact", with_profile("Staging"), 1, "",
       {"error: profile \"Staging\" not found in cli_config.toml (profiles: \"prod\", \"staging\")"}},
      {"an option does not make up for it", [&] {
         auto args = with_profile("stagign\t");
         args.insert(args.begin(), {"-s", at});
         return args;
       }(), 1, "",
       {"error: profile \"stagign\\t\" not found in cli_config.toml (profiles: \"prod\", "
        "\"staging\")"}},
  };
  expect_runs(sandbox, misspelled);
  // None of the refused runs reached the ledger.
  EXPECT_TRUE(ledger.calls().empty());
  // The profiles it holds, and no profile at all, still reach the ledger.
  for (const auto& args : {with_profile("staging"), with_profile("prod"), find_banks}) {
    const ChildResult found = sandbox.run(args);
    EXPECT_EQ(found.status, 0) << found.err;
  }
  EXPECT_FALSE(ledger.calls().empty());
}

TEST(EntryTest, OutputThatCannotBeWritten) {
  QelSandbox sandbox;
  // With the reader gone, writing fails with EPIPE (os error 32), and the run exits 1 with that
  // error as its only line.
  const ChildResult gone = sandbox.run({"convert", "id", "00"}, "", ChildStdout::ReaderGone);
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err_lines(), std::vector<std::string>{"error: Broken pipe (os error 32)"});
  // A standard output closed at start is the null device: the run succeeds.
  const ChildResult closed = sandbox.run({"convert", "id", "00"}, "", ChildStdout::Closed);
  EXPECT_EQ(closed.status, 0);
  EXPECT_EQ(closed.err, "");
}

TEST(EntryTest, DebugRecordOfAFailedCommand) {
  QelSandbox sandbox;
  // 'zzz' is not a recognized format, so the command fails; at debug level the failure is logged
  // before the final error line.
  const ChildResult debug = sandbox.run({"--verbose", "debug", "convert", "id", "zzz"});
  EXPECT_EQ(debug.status, 1);
  const auto lines = debug.err_lines();
  ASSERT_EQ(lines.size(), 2u) << debug.err;
  // The log line holds a UTC timestamp to the microsecond, the level and the module path.
  EXPECT_TRUE(std::regex_match(
      lines[0],
      std::regex(
          R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z debug qel::commands::top_level_cmds\] Command failed: unsupported data format)")))
      << lines[0];
  EXPECT_EQ(lines[1], "error: unsupported data format");

  // Above debug the failure is not logged, and only the final error line remains.
  for (const char* level : {"info", "warn", "error"}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(sandbox.run({"--verbose", level, "convert", "id", "zzz"}).err_lines(),
              std::vector<std::string>{"error: unsupported data format"});
  }
  sandbox.set_env("SPDLOG_LEVEL", "warn");  // a filter of the environment wins
  EXPECT_EQ(sandbox.run({"--verbose", "debug", "convert", "id", "zzz"}).err_lines(),
            std::vector<std::string>{"error: unsupported data format"});
}

}  // namespace
}  // namespace qel::test_support
