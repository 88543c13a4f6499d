// Parsing whole command lines into the typed record: where global options may stand, and how
// the families' records come out.

#include "qel_cli/src/opts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qel_cli/src/collections/rule_args.h"
#include "qel_cli/src/commands/command_records.h"
#include "sdk/src/text/yaml_node.h"

namespace qel::cli {
namespace {

// Prepends a full path as the program name; the usage test shows messages carry only its file
// name.
std::variant<Opts, ParseExit> parse(std::vector<std::string> args) {
  args.insert(args.begin(), "/usr/local/bin/qel");
  return parse_opts(args);
}

// A successful parse's record; a refusal becomes a test failure carrying its status and whole
// text, and a default Opts is returned.
Opts parsed(std::vector<std::string> args) {
  auto result = parse(args);
  if (auto* exit = std::get_if<ParseExit>(&result)) {
    ADD_FAILURE() << "status " << exit->status << ": " << exit->err;
    return {};
  }
  return std::get<Opts>(std::move(result));
}

// The global options -s and --no-tls are accepted before the command, between its words, after its
// positional arguments, and joined to their value as "--server=h:1" or "-sh:1"; each line gives
// the same record, Raw format by default.
TEST(OptsTest, GlobalOptionsAtAnyDepth) {
  const std::vector<std::vector<std::string>> lines = {
      {"-s", "h:1", "--no-tls", "convert", "message", "[1]", "role"},
      {"convert", "-s", "h:1", "message", "[1]", "--no-tls", "role"},
      {"convert", "message", "[1]", "role", "--server=h:1", "--no-tls"},
      {"cv", "m", "--no-tls", "[1]", "r", "-sh:1"},
  };
  for (const auto& line : lines) {
    SCOPED_TRACE(line.front() + " ...");
    const Opts opts = parsed(line);
    EXPECT_EQ(opts.server, "h:1");
    EXPECT_TRUE(opts.no_tls);
    const auto* convert = std::get_if<ConvertCommand>(&opts.cmd);
    ASSERT_NE(convert, nullptr);
    const auto* message = std::get_if<ConvertMessage>(&convert->cmd);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->cmd, Deserialize::Role);
    EXPECT_EQ(message->format, Format::Raw);
  }
}

TEST(OptsTest, NothingGivenMeansAbsent) {
  const Opts opts = parsed({"convert", "id", "00"});
  // Each global option stays empty and each flag off when the line names none.
  EXPECT_FALSE(opts.server || opts.key_file || opts.key_algorithm || opts.profile ||
               opts.context_id || opts.vault_addr || opts.vault_token || opts.vault_key_name ||
               opts.vault_mount || opts.vault_namespace || opts.vault_algorithm || opts.ca_cert ||
               opts.verbose);
  EXPECT_FALSE(opts.no_tls || opts.http);
  const auto& id = std::get<ConvertId>(std::get<ConvertCommand>(opts.cmd).cmd);
  EXPECT_EQ(id.to, BinFormat::HexStr);  // the command line's default
  EXPECT_EQ(id.data, "00");
}

TEST(OptsTest, ValuesOfTheFamilies) {
  const Opts opts = parsed({"convert", "message", "[1]", "-f", "CSV", "account-set"});
  const auto& message = std::get<ConvertMessage>(std::get<ConvertCommand>(opts.cmd).cmd);
  EXPECT_EQ(message.format, Format::Csv);  // any letter case
  EXPECT_EQ(message.cmd, Deserialize::AccountSet);
  // An empty word is still a value: DATA reads as "".
  const Opts empty = parsed({"convert", "id", ""});
  EXPECT_EQ(std::get<ConvertId>(std::get<ConvertCommand>(empty.cmd).cmd).data, "");
  // --verbose takes a level name, and "--" makes the next word data even though it starts with
  // '-'.
  const Opts level = parsed({"--verbose", "trace", "convert", "id", "--", "-x"});
  EXPECT_EQ(level.verbose, LogLevel::Trace);
  EXPECT_EQ(std::get<ConvertId>(std::get<ConvertCommand>(level.cmd).cmd).data, "-x");
}

TEST(OptsTest, UsageErrorsNameTheArgument) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  // A bad value, a misplaced option, two options that exclude each other and a flag given three
  // times are each refused with status 2 and nothing on stdout.
  const Case cases[] = {
      {{"convert", "message", "[1]", "-f", "xml", "role"},
       "error: invalid value 'xml' for '--format <FORMAT>': no match"},
      {{"convert", "message", "[1]", "role", "-f", "json"},
       "error: unexpected argument '-f' found"},  // an option of `message`, not of its kinds
      {{"--key-file", "k", "--vault-token", "t", "convert", "id", "00"},
       "error: the argument '--key-file <KEY_FILE>' cannot be used with '--vault-token "
       "<VAULT_TOKEN>'"},
      {{"--no-tls", "convert", "id", "00", "--no-tls", "--no-tls"},
       "error: the argument '--no-tls' cannot be used multiple times"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_line);
    auto result = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<ParseExit>(result));
    const ParseExit& exit = std::get<ParseExit>(result);
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.out, "");
    // Only the first line is compared; the usage lines after it vary with the subcommand.
    EXPECT_EQ(exit.err.substr(0, exit.err.find('\n')), c.first_line);
  }
}

TEST(OptsTest, UsageShowsTheProgramsFileName) {
  // The program name was given as /usr/local/bin/qel, yet the usage line names only "qel".
  auto result = parse({"convert", "id"});
  const ParseExit& exit = std::get<ParseExit>(result);
  EXPECT_EQ(exit.err,
            "error: the following required arguments were not provided:\n  <DATA>\n\n"
            "Usage: qel convert id [OPTIONS] <DATA>\n\nFor more information, try '--help'.\n");
}

// The debug form of a parse, global options included, for comparing two parses.
std::string rendered(const std::variant<Opts, ParseExit>& result) {
  // A refusal renders as its status and both output texts, so two refusals match only with
  // identical words.
  if (const auto* exit = std::get_if<ParseExit>(&result)) {
    return "status " + std::to_string(exit->status) + "\nout:\n" + exit->out + "err:\n" + exit->err;
  }
  const Opts& o = std::get<Opts>(result);
  // An absent value renders as "-", an empty one as nothing, so "--memo=" giving an absent memo
  // would not match "--memo" "".
  const auto text = [](const auto& value) { return value ? std::string(*value) : "-"; };
  // The two flags print as adjacent 0/1 digits and the level as its enum's number, then the
  // command's one-line form.
  return text(o.server) + " " + std::to_string(o.no_tls) + std::to_string(o.http) + " " +
         text(o.key_file) + " " + text(o.key_algorithm) + " " + text(o.profile) + " " +
         text(o.context_id) + " " + text(o.vault_addr) + " " + text(o.vault_token) + " " +
         text(o.vault_key_name) + " " + text(o.vault_mount) + " " + text(o.vault_namespace) +
         " " + text(o.vault_algorithm) + " " + text(o.ca_cert) + " " +
         (o.verbose ? std::to_string(static_cast<int>(*o.verbose)) : "-") + "\n" +
         one_line_form(o.cmd);
}

// A value joined to its option with '=' is the value written there, whatever follows it: each
// spelling gives what its pair gives, the same record or the same refusal.
TEST(OptsTest, EverySpellingOfAValueMeansWhatItsPairMeans) {
  // A transfer line with fixed from and to ids, 01 and 02 followed by thirty zeros, and the words
  // of a case after them.
  const auto transfer = [](std::vector<std::string> rest) {
    std::vector<std::string> line = {"create", "transfer", "-f", "01" + std::string(30, '0'),
                                     "-t", "02" + std::string(30, '0')};
    line.insert(line.end(), rest.begin(), rest.end());
    return line;
  };
  // A role line named r, with the words of a case after it.
  const auto role = [](std::vector<std::string> rest) {
    std::vector<std::string> line = {"create", "role", "-n", "r"};
    line.insert(line.end(), rest.begin(), rest.end());
    return line;
  };
  struct Case {
    std::vector<std::string> spelled, pair;
  };
  // Only the first '=' after an option separates: "-m==x" gives "=x" and "--memo=a=b" gives "a=b".
  // An empty joined value is a value, so "--memo=" never takes the next word, as "--memo=",
  // "--no-commit" shows; clustered "-nm=x" is -n then -m with x. The -r value is a rule text with
  // a grammar of its own, and its joined spellings follow the same rules.
  const Case cases[] = {
      // a text
      {transfer({"-a", "1", "--memo=x"}), transfer({"-a", "1", "--memo", "x"})},
      {transfer({"-a", "1", "--memo=", "--no-commit"}),
       transfer({"-a", "1", "--memo", "", "--no-commit"})},
      {transfer({"-a", "1", "--memo="}), transfer({"-a", "1", "--memo", ""})},
      {transfer({"-a", "1", "-m=x"}), transfer({"-a", "1", "-m", "x"})},
      {transfer({"-a", "1", "-m=", "-n"}), transfer({"-a", "1", "-m", "", "-n"})},
      {transfer({"-a", "1", "-mx"}), transfer({"-a", "1", "-m", "x"})},
      {transfer({"-a", "1", "-nm=x"}), transfer({"-a", "1", "-n", "-m", "x"})},
      {transfer({"-a", "1", "-m==x"}), transfer({"-a", "1", "-m", "=x"})},
      {transfer({"-a", "1", "--memo==x"}), transfer({"-a", "1", "--memo", "=x"})},
      {transfer({"-a", "1", "--memo=a=b"}), transfer({"-a", "1", "--memo", "a=b"})},
      {transfer({"-a", "1", "--memo=-n"}), transfer({"-a", "1", "--memo", "-n"})},
      // a value that is itself written like an option with '=' stays whole
      {transfer({"-a", "1", "--memo", "-m=x"}), transfer({"-a", "1", "--memo=-m=x"})},
      {transfer({"-a", "1", "--contract", "--memo=", "-n"}),
       transfer({"-a", "1", "--contract=--memo=", "-n"})},
      // a number
      {transfer({"--amount=7"}), transfer({"--amount", "7"})},
      {transfer({"-a=7"}), transfer({"-a", "7"})},
      {transfer({"--amount=", "--no-commit"}), transfer({"--amount", "", "--no-commit"})},
      {transfer({"--amount="}), transfer({"--amount", ""})},
      // a repeated option
      {role({"-r", "rule -c roles", "-l=a=1", "--labels=b=2"}),
       role({"-r", "rule -c roles", "-l", "a=1", "--labels", "b=2"})},
      {role({"-r", "rule -c roles", "--labels=", "-l", "a=1"}),
       role({"-r", "rule -c roles", "--labels", "", "-l", "a=1"})},
      {role({"-r", "rule -c roles", "--rule=", "-l", "a=1"}),
       role({"-r", "rule -c roles", "--rule", "", "-l", "a=1"})},
      // options of the rule text
      {role({"-r", "rule -c roles -p Read --when=\"\" -proles2"}),
       role({"-r", "rule -c roles -p Read --when \"\" -proles2"})},
      {role({"-r", "rule -c roles -p Read --when="}),
       role({"-r", "rule -c roles -p Read --when ''"})},
      {role({"-r", "rule --collection= -p Read"}), role({"-r", "rule --collection '' -p Read"})},
      {role({"-r", "rule -c=roles -p=Read --types=x=U8 -e=Deny"}),
       role({"-r", "rule -c roles -p Read --types x=U8 -e Deny"})},
      // a global option, before and after the command
      {{"--server=", "convert", "id", "00"}, {"--server", "", "convert", "id", "00"}},
      {{"convert", "id", "00", "-s="}, {"convert", "id", "00", "-s", ""}},
  };
  for (const auto& c : cases) {
    std::string joined;
    // The words joined with spaces label a failing case.
    for (const auto& arg : c.spelled) joined += arg + " ";
    SCOPED_TRACE(joined);
    // Global options, refusal texts and the command's form are all compared, not only the value at
    // issue.
    EXPECT_EQ(rendered(parse(c.spelled)), rendered(parse(c.pair)));
  }

  // Where a pair shows only that both spellings agree, the values themselves.
  const auto memo = [&](std::vector<std::string> rest) {
    // The memo as an optional, so absent and empty differ, beside the no-commit flag.
    const Opts opts = parsed(transfer(rest));
    const auto& args = std::get<CreateTransferArgs>(std::get<CreateCommand>(opts.cmd).cmd);
    return std::make_pair(args.memo, args.no_commit);
  };
  using Memo = std::pair<std::optional<std::string>, bool>;
  // The empty joined memo leaves "--no-commit" to be read as the flag.
  EXPECT_EQ(memo({"-a", "1", "--memo=", "--no-commit"}), Memo("", true));
  EXPECT_EQ(memo({"-a", "1", "-m=x"}), Memo("x", false));
  EXPECT_EQ(memo({"-a", "1", "-m="}), Memo("", false));
  // One '=' is removed; a second is part of the value.
  EXPECT_EQ(memo({"-a", "1", "-m==x"}), Memo("=x", false));
  const auto data = [&](std::vector<std::string> line) {
    return std::get<ConvertId>(std::get<ConvertCommand>(parsed(line).cmd).cmd).data;
  };
  // A refused value of the rule text: the same refusal (the message quotes the whole text).
  const auto refusal = [](std::string_view text) {
    // Parses a rule text directly, outside the role command; error() assumes the text is refused.
    return collections::roles::RuleArgs::from_str(text).error().message;
  };
  // An empty joined value is refused the same way as an explicit empty word.
  EXPECT_EQ(refusal("rule -c roles --types="), refusal("rule -c roles --types ''"));
  EXPECT_EQ(refusal("rule -c roles -i="), refusal("rule -c roles -i ''"));
  // After "--" every word is a value, '=' or not.
  EXPECT_EQ(data({"convert", "id", "--", "--to="}), "--to=");
  EXPECT_EQ(data({"convert", "id", "--", "-t=x"}), "-t=x");
}

// Batch and migration records have no spellings: an empty memo or reason written there is the
// record (so the request) that "--memo=" and "--reason=" give.
TEST(OptsTest, AnEmptyJoinedValueIsTheRecordsEmptyValue) {
  const std::string from = "01" + std::string(30, '0');
  const std::string to = "02" + std::string(30, '0');
  // One YAML command list to the one-line form of its single command; any other count gives a text
  // no command line produces.
  const auto from_file = [](const std::string& yaml) {
    auto tree = parse_yaml(yaml);
    if (!tree) return "yaml: " + tree.error().message;
    auto commands = read_commands(*tree);
    if (!commands || commands->size() != 1) return std::string("no one command");
    return one_line_form(commands->front());
  };
  const auto from_line = [](std::vector<std::string> line) {
    return one_line_form(parsed(line).cmd);
  };
  // The batch record sets every field, memo '' and no_commit true included; the line gives the
  // same record from "--memo=" and "-n", omitting rebalance and still matching rebalance: false.
  EXPECT_EQ(from_file("- create: {transfer: {from_account: '" + from + "', to_account: '" + to +
                      "', amount: 1, memo: '', rebalance: false, no_commit: true}}"),
            from_line({"create", "transfer", "-f", from, "-t", to, "-a", "1", "--memo=", "-n"}));
  // Options here come in any order, joined and separate, and "--reason=" is an empty reason just
  // as reason: '' is.
  EXPECT_EQ(from_file("- create: {lock: {lock_id: a, cycle_id: c, account_id: '" + from +
                      "', amount: 1, reason: ''}}"),
            from_line({"create", "lock", "--lock-id=a", "--reason=", "--cycle-id", "c",
                       "--account-id", from, "-a", "1"}));
}

// A flag takes no value: written with '=' it is a usage error, never the flag.
TEST(OptsTest, AFlagWrittenWithAValueIsRefused) {
  // Every refusal ends with the usage line of the command the flag belongs to, then this hint.
  const std::string tail = "\n\nFor more information, try '--help'.\n";
  const std::string transfer_usage = "\n\nUsage: qel create transfer [OPTIONS]" + tail;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string from = "01" + std::string(30, '0');
  const std::string to = "02" + std::string(30, '0');
  // A long flag with '=' is refused naming the value, even "" and even before a later bogus
  // option; a short one is refused as an unexpected argument "-=false". Global flags before the
  // command show the top usage, after it the subcommand's; --help=x inside a rule text nests the
  // rule grammar's own usage within the role command's refusal.
  const Case cases[] = {
      {{"create", "transfer", "-f", from, "-t", to, "-a", "1", "--no-commit=false"},
       "error: unexpected value 'false' for '--no-commit' found; no more were expected" +
           transfer_usage},
      {{"create", "transfer", "-f", from, "-t", to, "-a", "1", "--no-commit="},
       "error: unexpected value '' for '--no-commit' found; no more were expected" +
           transfer_usage},
      {{"create", "transfer", "-f", from, "-t", to, "-a", "1", "--no-commit=true", "--bogus"},
       "error: unexpected value 'true' for '--no-commit' found; no more were expected" +
           transfer_usage},
      {{"create", "transfer", "-f", from, "-t", to, "-a", "1", "-n=false"},
       "error: unexpected argument '-=false' found" + transfer_usage},
      {{"--no-tls=", "convert", "id", "00"},
       "error: unexpected value '' for '--no-tls' found; no more were expected\n\n"
       "Usage: qel [OPTIONS] <COMMAND>" + tail},
      {{"convert", "id", "00", "--http=no"},
       "error: unexpected value 'no' for '--http' found; no more were expected\n\n"
       "Usage: qel convert id [OPTIONS] <DATA>" + tail},
      {{"--version=1"},
       "error: unexpected value '1' for '--version' found; no more were expected\n\n"
       "Usage: qel [OPTIONS] <COMMAND>" + tail},
      {{"convert", "--help=x"},
       "error: unexpected value 'x' for '--help' found; no more were expected\n\n"
       "Usage: qel convert [OPTIONS] <COMMAND>" + tail},
      {{"create", "role", "-r", "rule -c roles --help=x"},
       "error: invalid value 'rule -c roles --help=x' for '--rule <RULE>': unexpected value 'x' "
       "for '--help' found; no more were expected\n\nUsage: qel [OPTIONS] --collection "
       "<COLLECTION>\n\nFor more information, try '--help'.\n\nUsage: qel create role [OPTIONS]" +
           tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    auto result = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<ParseExit>(result));
    const ParseExit& exit = std::get<ParseExit>(result);
    EXPECT_EQ(exit.status, 2);
    EXPECT_EQ(exit.out, "");
    // The whole stderr text is compared here, usage lines included.
    EXPECT_EQ(exit.err, c.err);
  }
}

// Only the chosen family's grammar is declared for a run; whatever the arguments, the answer
// must be the whole tree's: the same record, or the same help, version or refusal texts.
TEST(OptsTest, DeclaringOneBranchAnswersAsTheWholeTree) {
  // Lines cover no arguments, help and version at each depth, unknown commands and words, options
  // without values, aliases, "--", conflicting options, a word that is not valid UTF-8, joined
  // values, and flags given values.
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"-V"},
      {"--version"},
      {"-V", "convert", "id", "00"},
      {"convert", "-V"},
      {"-h"},
      {"--help"},
      {"help"},
      {"help", "convert", "id"},
      {"help", "nosuch"},
      {"nosuch"},
      {"--server"},
      {"-s", "convert", "id", "00"},
      {"--server=convert", "id", "00"},
      {"-s", "h:1", "--no-tls", "convert", "message", "[1]", "role"},
      {"cv", "m", "--no-tls", "[1]", "r", "-sh:1"},
      {"convert"},
      {"convert", "-h"},
      {"convert", "--help"},
      {"convert", "id", "--help"},
      {"convert", "id", "00", "get"},
      {"convert", "id", "get"},
      {"convert", "get", "id", "00"},
      {"convert", "id", "00", "--server"},
      {"--", "convert", "id", "00"},
      {"convert", "id", "--", "-x"},
      {"-k", "f", "--vault-addr", "a", "convert", "id", "00"},
      {"--key-algorithm", "ed25519ph", "convert", "id", "00"},
      {"--verbose", "trace", "find", "accounts", "--verbose", "debug"},
      {"find", "accounts", "--bogus"},
      {"f", "account-sets", "-s", "h:1"},
      {"list"},
      {"get", "transfer", "--id", "1"},
      {"get", "transfer", "--id", "x"},
      {"create", "account", "--help"},
      {"create", "key-pair", "--out", "k.der"},
      {"d", "role", "--id", "r"},
      {"update", "role", "--id", "r", "--name", "n", "convert"},
      {"show", "-f", "json", "account", "00"},
      {"show", "account", "-f", "json"},
      {"run", "f.yaml", "--dry-run", "migration"},
      {"run", "--dr", "f.yaml", "batch"},
      {"run", "f.yaml"},
      {"observe", "transfers", "--http"},
      {"auth", "--help"},
      {"tarsil-auth"},
      {"invoke", "-h"},
      {"issue"},
      {"redeem", "x"},
      {"verify", "token"},
      {"endorse", "contract", "create"},
      {"sign-in"},
      {"get", "help", "account"},
      {"get", "account", "-V"},
      {"get", "-s", "h:1", "account", "00", "-f", "json"},
      {"get", "account", "00", "nosuch"},
      {"get", "nosuch"},
      {"endorse", "contract"},
      {"endorse", "contract", "--help"},
      {"endorse", "contract", "help", "create"},
      {"find", "--no-tls", "accounts", "--help"},
      {"run", "help", "batch"},
      {"run", "batch", "--help"},
      {"run", "batch", "f.yaml"},
      {"show", "account", "help", "depth"},
      {"--bogus", "create"},
      {"convert", "--", "id", "00"},
      {"help", "help"},
      {"create", "uuid", "--vault-addr", "a"},
      {"create", "account", "--name", "a\xff"},
      {"--server=", "convert", "id", "00"},
      {"--no-tls=", "convert", "id", "00"},
      {"convert", "id", "--http=x", "00"},
      {"create", "transfer", "--memo=", "-n"},
      {"create", "--help=x"},
  };
  // A copy, so the program name can be inserted without touching the table.
  for (auto line : lines) {
    line.insert(line.begin(), "qel");
    std::string joined;
    for (const auto& arg : line) joined += arg + " ";
    SCOPED_TRACE(joined);
    // rendered compares every global option and the full output texts, so a help or refusal text
    // that only the whole tree would give shows as a mismatch.
    EXPECT_EQ(rendered(parse_opts(line)), rendered(parse_opts_whole_tree(line)));
  }
}

}  // namespace
}  // namespace qel::cli
