// `qel create role`: a role from `--rule` options, or from the template edited in the user's
// editor (a script here, started without a shell), with its parse/check loop and its answers.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sdk/rbac.pb.h"
#include "tests/e2e/create_fixture.h"

namespace qel::test_support {
namespace {

// The editor: pass N copies "passN" (when present) over the file, after keeping what it was
// shown in "gotN" and the file's path and mode in "seen".
constexpr std::string_view k_editor_script =
    "n=$(cat count 2>/dev/null || echo 0); n=$((n+1)); echo $n > count\n"
    "cp \"$1\" got$n\n"
    "echo \"$1 $(stat -c %a \"$1\")\" >> seen\n"
    "if [ -f pass$n ]; then cat pass$n > \"$1\"; fi\n";

constexpr std::string_view k_valid_role =
    "name: editors\n"
    "description: edited\n"
    "immutable: true\n"
    "labels:\n"
    "  team: ops\n"
    "rules:\n"
    "  - collection: roles\n"
    "    permissions: [Read, Update]\n"
    "  - collection: ledger-accounts\n"
    "    permissions: [Transact]\n"
    "    effect: Deny\n";

class CreateRolesE2e : public CreateE2e {
 protected:
  CreateRolesE2e() {
    sandbox.write("edit.sh", std::string(k_editor_script));
    sandbox.set_env("EDITOR", "sh " + (sandbox.work() / "edit.sh").string());
  }
  // Runs qel with `stdin_bytes` as its standard input.
  ChildResult qel_with_input(std::vector<std::string> args, const std::string& stdin_bytes) const {
    return sandbox.run(with_ledger(std::move(args)), stdin_bytes);
  }
  std::string read(const std::string& name) const {
    std::ifstream in(sandbox.work() / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(sandbox.work() / name);
  }
};

QEL_OVER_BOTH_TRANSPORTS(CreateRolesE2e);

const std::vector<std::string> k_prompt = {"", "[E]dit again or [A]bort? "};

std::vector<std::string> lines(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST_P(CreateRolesE2e, RulesFromTheCommandLine) {
  const std::string id = "4f1c2d3e-5a6b-4c7d-8e9f-0a1b2c3d4e5f";
  const ChildResult result =
      qel({"create", "role", "-i", id, "-n", "auditors", "-o", "AQID", "-r",
           "rule -c roles -p Read", "--rule", "rule -c account-metadata -p Read -e Deny",
           "-d", std::string(100, 'd'), "--immutable", "-l", "a=1", "-l", "a=2=3", "-l", "b="});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, id + "\n");
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"Created roles resource:"});
  const auto role = last_document<sdk::Role>();
  EXPECT_EQ(uuid_of(role.id()), id);
  EXPECT_EQ(role.name(), "auditors");
  EXPECT_EQ(role.owner(), "\x01\x02\x03");
  EXPECT_EQ(role.created_by(), signer_key);
  EXPECT_EQ(role.description(), std::string(100, 'd'));
  EXPECT_TRUE(role.immutable());
  ASSERT_EQ(role.rules_size(), 2);
  EXPECT_EQ(role.rules(0).collection(), "roles");
  EXPECT_EQ(role.rules(0).effect(), sdk::Rule::ALLOW);
  EXPECT_EQ(role.rules(1).collection(), "account-metadata");
  EXPECT_EQ(role.rules(1).effect(), sdk::Rule::DENY);
  EXPECT_EQ(role.labels().size(), 2u);
  EXPECT_EQ(role.labels().at("a"), "2=3");
  EXPECT_EQ(role.labels().at("b"), "");
  EXPECT_EQ(role.created_at(), role.updated_at());
  EXPECT_EQ(std::to_string(role.created_at()).size(), 16u);  // microseconds

  // Without a name, owner or description: the empty name, the signer as owner.
  ASSERT_EQ(qel({"create", "r", "-r", "rule -c roles -p Read"}).status, 0);
  const auto plain = last_document<sdk::Role>();
  EXPECT_EQ(plain.name(), "");
  EXPECT_EQ(plain.owner(), signer_key);
  EXPECT_EQ(plain.description(), "");
  EXPECT_FALSE(plain.immutable());
  EXPECT_TRUE(plain.labels().empty());

  const QelCase exists[] = {
      {"same id", {"create", "role", "-i", id, "-r", "rule -c roles -p Read"}, 0, "",
       {"A role with that ID already exist. Use 'update role' to modify an existing role."}},
  };
  expect_runs(exists);
}

TEST_P(CreateRolesE2e, BuildChecksSendNothing) {
  std::string accented;
  for (int i = 0; i < 51; ++i) accented += "\xC3\xA9";
  const QelCase cases[] = {
      {"transact on roles", {"create", "role", "-r", "rule -c roles -p Transact"}, 1, "",
       {"error: Transact can not be applied to collection 'roles'"}},
      {"duplicate permission", {"create", "role", "-r", "rule -c roles -p Read -p Read"}, 1, "",
       {"error: Duplicate permission 'Read' on collection 'roles'"}},
      {"101 bytes", {"create", "role", "-r", "rule -c roles -p Read", "-d", std::string(101, 'x')},
       1, "", {"error: Description must be 100 characters or less"}},
      {"51 two-byte characters", {"create", "role", "-r", "rule -c roles -p Read", "-d", accented},
       1, "", {"error: Description must be 100 characters or less"}},
      {"long label key",
       {"create", "role", "-r", "rule -c roles -p Read", "-l", std::string(101, 'k') + "=v"}, 1,
       "", {"error: Label key " + std::string(101, 'k') + " is too long (101 > 100)"}},
  };
  expect_runs(cases);
  const UsageCase usage[] = {
      {{"create", "role", "-n", "x"}, "error: the following required arguments were not provided:"},
      {{"create", "role", "-r", "rule -c 'roles"},
       "error: invalid value 'rule -c 'roles' for '--rule <RULE>': failed to parse rule args"},
      // A rule is text: bytes that are not UTF-8 would be stored and never read back.
      {{"create", "role", "-r", "rule -c r\xC5les -p Read"},
       "error: invalid value 'rule -c r\xEF\xBF\xBDles -p Read' for '--rule <RULE>': invalid "
       "utf-8 sequence of 1 bytes from index 9"},
      {{"create", "role", "--editor", "-l", "novalue"},
       "error: invalid value 'novalue' for '--labels <LABELS>': missing value"},
  };
  expect_usage_errors(usage);
}

TEST_P(CreateRolesE2e, EditorLoopUntilTheTextReadsAndChecks) {
  sandbox.write("pass1", "rules: [\n");
  sandbox.write("pass3", std::string(k_valid_role));
  // Pass 2 leaves the refused text as it is; the answers are "e" and " EDIT ".
  const ChildResult result = qel_with_input({"create", "role", "--editor", "-r",
                                             "rule -c ignored -p Read", "-l", "ignored=1"},
                                            "e\n EDIT \n");
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string parse_error = "Parse error: YAML parse error at line 2, column 1: did not find "
                                  "expected node content, while parsing a flow node";
  EXPECT_EQ(result.err_lines(), lines({{parse_error}, k_prompt, {parse_error}, k_prompt,
                                       {"Created roles resource:"}}));
  EXPECT_EQ(read("got2"), "rules: [\n");  // the text saved last, not the template
  const std::string first = read("got1");
  EXPECT_EQ(first.size(), 1615u);
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 47);

  // Each pass had a fresh ".tmp" file of mode 600, gone afterwards.
  std::istringstream seen(read("seen"));
  std::string path, mode;
  int passes = 0;
  while (seen >> path >> mode) {
    ++passes;
    EXPECT_EQ(mode, "600");
    EXPECT_EQ(std::filesystem::path(path).filename().string().substr(0, 4), ".tmp");
    EXPECT_EQ(std::filesystem::path(path).filename().string().size(), 10u);
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_EQ(passes, 3);

  const auto role = last_document<sdk::Role>();
  EXPECT_EQ(result.out, uuid_of(role.id()) + "\n");
  EXPECT_EQ(role.name(), "editors");
  EXPECT_EQ(role.description(), "edited");
  EXPECT_TRUE(role.immutable());
  ASSERT_EQ(role.rules_size(), 2);
  EXPECT_EQ(role.rules(0).collection(), "roles");
  EXPECT_EQ(role.rules(1).effect(), sdk::Rule::DENY);
  ASSERT_EQ(role.labels().size(), 1u);  // the options' rules and labels are not used
  EXPECT_EQ(role.labels().at("team"), "ops");
}

TEST_P(CreateRolesE2e, EditorEndsWithoutARole) {
  const std::string validation = "Validation error: Collection name cannot be empty";
  const std::size_t before = transaction_count();
  // The template as shown never checks; "a" ends the loop.
  ChildResult result = qel_with_input({"create", "role", "--editor"}, "a\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err_lines(), lines({{validation}, k_prompt, {"error: Aborted by user"}}));

  // An emptied file reads as no record; the end of input ends the loop.
  std::filesystem::remove(sandbox.work() / "count");
  sandbox.write("pass1", "");
  result = qel_with_input({"create", "role", "--editor"}, "");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err_lines(),
            lines({{"Parse error: type mismatch: expected mapping, found other"},
                   k_prompt,
                   {"error: Aborted by user"}}));

  // Metadata both in the text and on the command line; an empty description option counts.
  std::filesystem::remove(sandbox.work() / "count");
  sandbox.write("pass1", "name: a\ndescription: b\nowner: '!!'\n" +
                             std::string(k_valid_role.substr(k_valid_role.find("rules:"))));
  result = qel_with_input({"create", "role", "--editor", "-n", "x", "-d", "", "-o", "AQID"}, "");
  EXPECT_EQ(result.err_lines(),
            std::vector<std::string>{
                "error: You can't specify role metadata in both the file and on the command "
                "line. Conflicting fields: name, description, owner"});
  std::filesystem::remove(sandbox.work() / "count");
  result = qel_with_input({"create", "role", "--editor"}, "");
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{
                                    "error: Invalid owner public key in file: Invalid byte 33, "
                                    "offset 0."});

  // An editor that fails ends the loop at once.
  sandbox.set_env("EDITOR", "false");
  result = qel_with_input({"create", "role", "--editor"}, "");
  EXPECT_EQ(result.err_lines(),
            std::vector<std::string>{
                "error: Failed to open editor: editor 'false' exited with error: exit status: 1"});
  EXPECT_EQ(transaction_count(), before);

  // Without a signer no editor is opened.
  sandbox.set_env("EDITOR", "sh " + (sandbox.work() / "edit.sh").string());
  std::filesystem::remove(sandbox.work() / "count");
  result = sandbox.run({"-s", ledger.address(), "--no-tls", "create", "role", "--editor"});
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"error: signer missing"});
  EXPECT_FALSE(exists("count"));
}

// Ctrl-C while the editor runs: a terminal sends SIGINT to its whole foreground group, here the
// editor's own `kill -INT 0` (qel leads a group of its own). The signal is the editor's alone:
// qel waits for it, then goes on with what an editor that handled the signal saved, or reports
// the interrupted edit; either way the temporary file is gone.
TEST_P(CreateRolesE2e, InterruptWhileTheEditorRuns) {
  const std::filesystem::path tmp = sandbox.work() / "tmp";
  std::filesystem::create_directories(tmp);
  sandbox.set_env("TMPDIR", tmp.string());
  sandbox.write("pass", std::string(k_valid_role));
  sandbox.write("handles.sh",
                "trap 'echo interrupted >> signals' INT\nkill -INT 0\ncat pass > \"$1\"\n");
  sandbox.write("ends.sh", "kill -INT 0\n");
  const auto edit_with = [&](const std::string& editor, std::vector<std::string> args) {
    sandbox.set_env("VISUAL", "sh " + (sandbox.work() / editor).string());
    ChildSpec spec = sandbox.spec(with_ledger(std::move(args)));
    spec.own_process_group = true;
    return run_child(spec);
  };

  ChildResult result = edit_with("handles.sh", {"create", "role", "--editor"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read("signals"), "interrupted\n");
  const auto role = last_document<sdk::Role>();
  EXPECT_EQ(role.name(), "editors");
  EXPECT_EQ(result.out, uuid_of(role.id()) + "\n");
  EXPECT_TRUE(std::filesystem::is_empty(tmp));

  const std::size_t before = transaction_count();
  const std::string ended = "error: Failed to open editor: editor 'sh " +
                            (sandbox.work() / "ends.sh").string() +
                            "' exited with error: signal: 2";
  const std::vector<std::vector<std::string>> commands = {
      {"create", "role", "--editor"}, {"update", "role-rules", uuid_of(role.id()), "--editor"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    result = edit_with("ends.sh", args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{ended});
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
  EXPECT_EQ(transaction_count(), before);
}

// Whoever started qel may have ignored signals (`trap '' INT`, a background job, nohup): the
// editor starts with those ignored too, as system() leaves them, and with the others at their
// defaults, whatever qel does with them itself meanwhile. A mask that qel's parent passed on
// (a blocked SIGCHLD) is not the editor's: it starts with no signal blocked.
TEST_P(CreateRolesE2e, TheEditorStartsWithTheSignalsQelFound) {
  // The shell's own builtins read its mask first: the shell changes it once it has waited for a
  // program.
  sandbox.write("ignored.sh",
                "while read -r key value; do\n"
                "  if [ \"$key\" = SigBlk: ]; then echo \"$value\" > blocked; fi\n"
                "done < /proc/self/status\n"
                "grep SigIgn /proc/$$/status > ignored\n");
  sandbox.set_env("VISUAL", "sh " + (sandbox.work() / "ignored.sh").string());
  const int watched[] = {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGHUP, SIGTERM};
  struct Case {
    std::vector<int> ignored;
    std::vector<int> blocked;  // in qel's parent
  };
  const Case cases[] = {{{}, {}},
                        {{SIGINT, SIGQUIT}, {SIGCHLD}},
                        {{SIGPIPE, SIGXFSZ, SIGHUP, SIGTERM}, {SIGCHLD, SIGINT, SIGHUP}}};
  for (const auto& [ignored, blocked] : cases) {
    SCOPED_TRACE(::testing::PrintToString(ignored) + " " + ::testing::PrintToString(blocked));
    ChildSpec spec = sandbox.spec(with_ledger({"create", "role", "--editor"}));
    spec.ignored_signals = ignored;
    spec.blocked_signals = blocked;
    const ChildResult result = run_child(spec);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err_lines().back(), "error: Aborted by user");
    EXPECT_EQ(read("blocked"), "0000000000000000\n");
    // "SigIgn:\t0000000000000006": bit N-1 stands for signal N.
    const std::string line = read("ignored");
    ASSERT_NE(line.find('\t'), std::string::npos) << line;
    const std::uint64_t mask = std::stoull(line.substr(line.find('\t') + 1), nullptr, 16);
    std::vector<int> seen;
    for (const int number : watched) {
      if ((mask >> (number - 1) & 1) != 0) seen.push_back(number);
    }
    std::vector<int> want;
    for (const int number : watched) {
      if (std::find(ignored.begin(), ignored.end(), number) != ignored.end()) {
        want.push_back(number);
      }
    }
    EXPECT_EQ(seen, want);
  }
}

// A parent that ignores SIGCHLD (some supervisors and scripts do) changes nothing: qel still waits
// for its editor and goes on with what it saved, for both commands that edit. The editor starts
// with SIGCHLD at its default either way, so that it can wait for programs of its own.
TEST_P(CreateRolesE2e, AParentThatIgnoresSigchldChangesNoEdit) {
  ASSERT_EQ(qel({"create", "role", "-r", "rule -c banks -p Read"}).status, 0);
  const std::string stored = uuid_of(last_document<sdk::Role>().id());
  sandbox.write("role", std::string(k_valid_role));
  sandbox.write("rules", "- collection: roles\n  permissions: [Read]\n");
  sandbox.write("saves.sh",
                "grep SigIgn /proc/$$/status > ignored\n"
                "if grep -q '^# Role Rules' \"$1\"; then saved=rules; else saved=role; fi\n"
                "cat $saved > \"$1\"\n");
  sandbox.set_env("VISUAL", "sh " + (sandbox.work() / "saves.sh").string());
  // Whether the editor started with SIGCHLD ignored ("SigIgn:\t…": bit N-1 stands for signal N).
  const auto editor_ignored_sigchld = [&] {
    const std::string line = read("ignored");
    return line.find('\t') == std::string::npos ||
           (std::stoull(line.substr(line.find('\t') + 1), nullptr, 16) >> (SIGCHLD - 1) & 1) != 0;
  };
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGCHLD ignored" : "SIGCHLD at its default");
    const auto edit = [&](std::vector<std::string> args) {
      ChildSpec spec = sandbox.spec(with_ledger(std::move(args)));
      if (ignored) spec.ignored_signals = {SIGCHLD};
      return run_child(spec);
    };
    const std::size_t before = transaction_count();
    ChildResult result = edit({"create", "role", "--editor"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{"Created roles resource:"});
    const auto role = last_document<sdk::Role>();
    EXPECT_EQ(result.out, uuid_of(role.id()) + "\n");
    EXPECT_EQ(role.name(), "editors");
    EXPECT_FALSE(editor_ignored_sigchld());

    result = edit({"update", "role-rules", stored, "--editor"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "The rules for role " + stored + " have been updated\n");
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(editor_ignored_sigchld());
    EXPECT_EQ(transaction_count(), before + 2);
  }
}

// The temporary file is qel's alone to remove: a hangup (the terminal closed) or a SIGTERM while
// the editor runs removes it before qel ends as by that signal, and an editor that leaves a FIFO
// in its place gets one error line, not a read that waits for a writer. Nothing is sent.
TEST_P(CreateRolesE2e, TheTemporaryFileGoesWhateverEndsTheEdit) {
  ASSERT_EQ(qel({"create", "role", "-r", "rule -c roles -p Read"}).status, 0);
  const std::string role = uuid_of(last_document<sdk::Role>().id());
  const std::filesystem::path tmp = sandbox.work() / "tmp";
  std::filesystem::create_directories(tmp);
  sandbox.set_env("TMPDIR", tmp.string());
  const std::size_t before = transaction_count();
  const std::vector<std::vector<std::string>> commands = {
      {"create", "role", "--editor"}, {"update", "role-rules", role, "--editor"}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    for (const int number : {SIGHUP, SIGTERM}) {
      SCOPED_TRACE(number);
      // The signal only reaches qel while the file is there.
      sandbox.write("ends.sh", "test -f \"$1\" && kill -" + std::to_string(number) + " $PPID\n");
      sandbox.set_env("VISUAL", "sh " + (sandbox.work() / "ends.sh").string());
      const ChildResult result = sandbox.run(with_ledger(args));
      EXPECT_EQ(result.status, 128 + number) << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, "");
      EXPECT_TRUE(std::filesystem::is_empty(tmp));
    }

    sandbox.write("fifo.sh", "echo \"$1\" > edited\nrm \"$1\" && mkfifo \"$1\"\n");
    sandbox.set_env("VISUAL", "sh " + (sandbox.work() / "fifo.sh").string());
    const ChildResult result = sandbox.run(with_ledger(args));
    const std::string edited = read("edited");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(),
              std::vector<std::string>{"error: Failed to open editor: Not a regular file: " +
                                       edited.substr(0, edited.size() - 1)});
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
  }
  EXPECT_EQ(transaction_count(), before);
}

TEST_P(CreateRolesE2e, BlankTemplateValuesGiveWayToOptions) {
  sandbox.write("pass1", "name: '  '\ndescription: ''\n" +
                             std::string(k_valid_role.substr(k_valid_role.find("rules:"))));
  const ChildResult result =
      qel_with_input({"create", "role", "--editor", "-n", "x", "-d", "from option"}, "");
  EXPECT_EQ(result.status, 0) << result.err;
  const auto role = last_document<sdk::Role>();
  EXPECT_EQ(role.name(), "x");
  EXPECT_EQ(role.description(), "from option");
  EXPECT_EQ(role.owner(), signer_key);
  EXPECT_FALSE(role.immutable());
  EXPECT_TRUE(role.labels().empty());
}

}  // namespace
}  // namespace qel::test_support
