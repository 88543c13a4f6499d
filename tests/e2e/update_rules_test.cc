// `qel update role-rules` (options, rules files, the editor loop) and
// `qel update role-binding-subjects`: the whole list written back with a mask of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "tests/e2e/update_fixture.h"

namespace qel::test_support {
namespace {

using Paths = std::vector<std::string>;

// Tests of rules and subjects, which replace the whole list, against the seeded role and binding.
class UpdateRulesE2e : public UpdateE2e {
 protected:
  // The rule collections of the last update, in order.
  std::vector<std::string> sent_collections() const {
    std::vector<std::string> out;
    // Decodes the last update's partial document as a Role and keeps each rule's collection in
    // list order.
    const auto role = last_document<sdk::Role>();
    for (const auto& rule : role.rules()) out.push_back(rule.collection());
    return out;
  }
  // Rules updates replace the list: merge_repeated is off and only rules is masked, unlike `update
  // role`, which merges.
  void expect_rules_only_update() const {
    const auto update = last_operation().update_document();
    EXPECT_EQ(update.collection(), "roles");
    EXPECT_FALSE(update.merge_repeated());
    EXPECT_EQ(Paths(update.field_mask().paths().begin(), update.field_mask().paths().end()),
              Paths{"rules"});
  }
  // The id appears hyphenated, even when it is given upper case without hyphens, as in the first
  // case below.
  const std::string updated = std::string("The rules for role ") + k_role + " have been updated\n";
};

TEST_P(UpdateRulesE2e, RulesFromOptionsAndFiles) {
  // The second JSON rule sets its effect to Deny; the first gives none.
  sandbox.write("rules.json", R"([{"collection": "roles", "permissions": ["Read"]},
      {"collection": "ledger-accounts", "permissions": ["Transact"], "effect": "Deny"}])");
  // YAML accepts a comment line, and types is a list of name and type pairs.
  sandbox.write("rules.yml", "# comment\n- collection: account-metadata\n  permissions: [Read]\n"
                             "  types: [[limit, U64]]\n");
  const QelCase cases[] = {
      {"two rules, upper-case id", {"update", "rr", "6A1F6C0E6C2A4B3A9D550D6A1C2B3E4F", "-r",
        "rule -c roles -p Read", "-r", "rule -c banks -p Update"}, 0, updated, {}},
  };
  expect_runs(cases);
  expect_rules_only_update();
  // Rules given with -r are sent in command-line order.
  EXPECT_EQ(sent_collections(), (std::vector<std::string>{"roles", "banks"}));

  const ChildResult json = qel({"update", "role-rules", k_role, "--file", "rules.json"});
  ASSERT_EQ(json.out, updated) << json.err;
  ASSERT_EQ(sent_collections(), (std::vector<std::string>{"roles", "ledger-accounts"}));
  EXPECT_EQ(last_document<sdk::Role>().rules(1).effect(), sdk::Rule::DENY);
  const ChildResult yaml = qel({"update", "role-rules", k_role, "-f", "rules.yml"});
  ASSERT_EQ(yaml.out, updated) << yaml.err;
  ASSERT_EQ(last_document<sdk::Role>().rules_size(), 1);
  const auto rule = last_document<sdk::Role>().rules(0);
  EXPECT_EQ(rule.collection(), "account-metadata");
  // The YAML rule names no effect and is sent with ALLOW.
  EXPECT_EQ(rule.effect(), sdk::Rule::ALLOW);
  EXPECT_EQ(rule.types().at("limit"), sdk::Rule::U64);
}

TEST_P(UpdateRulesE2e, RefusedSourcesSendNothing) {
  sandbox.write("rules.txt", "[]");
  sandbox.write("RULES.JSON", "[]");
  sandbox.write("empty.yaml", "[]");
  sandbox.write("bare.yaml", "collection: roles\npermissions: [Read]\n");
  sandbox.write("map.json", R"({"a": 1})");
  sandbox.write("blank.json", "");
  std::filesystem::create_directory(sandbox.work() / "d.json");
  std::filesystem::create_directory(sandbox.work() / "d.yaml");
  // Names without an extension, or like ".json" with nothing before the dot, get this message;
  // names with another extension get the next one, but only once the file has been read.
  const std::string extension = "error: File must have .json, .yaml, or .yml extension";
  const std::string unsupported = "error: Unsupported file extension. Use .json, .yaml, or .yml";
  // A missing .txt file fails on reading before its extension is judged; extensions are matched
  // case-sensitively, so RULES.JSON is unsupported; directories fail on reading; an empty list is
  // refused after it is parsed.
  const QelCase cases[] = {
      {"no source", {"update", "role-rules", k_role}, 1, "",
       {"error: Must provide rules via --rule, --file, or --editor"}},
      {"no extension", {"update", "rr", k_role, "-f", "rules"}, 1, "", {extension}},
      {"only a dot and json", {"update", "rr", k_role, "-f", ".json"}, 1, "", {extension}},
      {"missing txt file", {"update", "rr", k_role, "-f", "gone.txt"}, 1, "",
       {"error: No such file or directory (os error 2)"}},
      {"existing txt file", {"update", "rr", k_role, "-f", "rules.txt"}, 1, "", {unsupported}},
      {"capital extension", {"update", "rr", k_role, "-f", "RULES.JSON"}, 1, "", {unsupported}},
      {"a JSON map, placed from 1", {"update", "rr", k_role, "-f", "map.json"}, 1, "",
       {"error: invalid type: map, expected a sequence at line 1 column 1"}},
      {"an empty JSON file, placed from 1", {"update", "rr", k_role, "-f", "blank.json"}, 1, "",
       {"error: syntax error while parsing value - unexpected end of input; expected '[', '{', "
        "or a literal at line 1 column 1"}},
      {"a directory named .json", {"update", "rr", k_role, "-f", "d.json"}, 1, "",
       {"error: Is a directory (os error 21)"}},
      {"a directory named .yaml", {"update", "rr", k_role, "--file", "d.yaml"}, 1, "",
       {"error: Is a directory (os error 21)"}},
      {"empty list", {"update", "rr", k_role, "-f", "empty.yaml"}, 1, "",
       {"error: Rules cannot be empty"}},
  };
  expect_runs(cases);
  // A single YAML mapping instead of a list fails too; only the exit status is checked.
  const ChildResult bare = qel({"update", "rr", k_role, "-f", "bare.yaml"});
  EXPECT_EQ(bare.status, 1);
  // No case in this test, refused or failed, recorded a transaction.
  EXPECT_EQ(transaction_count(), 0u);

  // --rule and --file are refused together during argument parsing.
  const UsageCase refused[] = {
      {{"update", "rr", k_role, "-r", "rule -c roles -p Read", "-f", "x.json"},
       "error: the argument '--rule <RULE>' cannot be used with '--file <FILE>'"},
  };
  expect_usage_errors(refused);
}

// The editor: a script that writes a broken list first and a valid one on its second run.
TEST_P(UpdateRulesE2e, EditorLoopShowsTheRulesAndAsksAgain) {
  // The script copies the file it is given to shown.yaml; on its first run it writes a roles rule
  // with no permissions and creates "second", and on later runs it writes a valid banks rule.
  const auto script = sandbox.write(
      "edit.sh",
      "#!/bin/sh\n"
      "cp \"$1\" shown.yaml\n"
      "if [ -e second ]; then printf -- '- collection: banks\\n  permissions: [Read]\\n' > \"$1\";"
      " else touch second; printf -- '- collection: roles\\n  permissions: []\\n' > \"$1\"; fi\n");
  // owner_all makes the script executable so it can run as the editor.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  sandbox.set_env("VISUAL", script.string());
  // The answer " Edit " has surrounding spaces and mixed case and still counts as edit, so the
  // editor opens a second time.
  const ChildResult result =
      sandbox.run(with_ledger({"update", "rr", k_role, "-e"}), " Edit \n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, updated);
  // The validation message, a blank line and the prompt go to standard error; a single prompt
  // means the second edit was accepted.
  EXPECT_EQ(result.err_lines(),
            (std::vector<std::string>{
                "Validation error: Permissions cannot be empty for collection 'roles'", "",
                "[E]dit again or [A]bort? "}));
  expect_rules_only_update();
  EXPECT_EQ(sent_collections(), std::vector<std::string>{"banks"});

  // An answer other than edit aborts; nothing is sent.
  std::filesystem::remove(sandbox.work() / "second");
  const std::size_t before = transaction_count();
  // "y" is not edit, so it aborts the command.
  const ChildResult aborted = sandbox.run(with_ledger({"update", "rr", k_role, "-e"}), "y\n");
  EXPECT_EQ(aborted.status, 1);
  EXPECT_EQ(aborted.err_lines().back(), "error: Aborted by user");
  EXPECT_EQ(transaction_count(), before);
}

// Which editor opens: VISUAL, unless it names no program on the search path; then EDITOR alike;
// then the first of the usual editors found on the search path.
TEST_P(UpdateRulesE2e, EditorIsChosenByTheEnvironmentAndTheSearchPath) {
  // An editor script that notes its name in "used" and saves one rule.
  const auto write_editor = [&](const std::string& path, const std::string& name) {
    // Each script sets its own PATH so echo and printf work under the narrow search paths of the
    // cases.
    const auto file = sandbox.write(
        path, "#!/bin/sh\nPATH=/usr/bin:/bin\necho " + name + " >> used\n"
              "printf -- '- collection: banks\\n  permissions: [Read]\\n' > \"$1\"\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  };
  write_editor("edit.sh", "edit.sh");
  write_editor("one/emacs", "emacs");
  write_editor("two/vi", "vi");
  write_editor("two/nano", "nano");
  write_editor("two/nvim", "nvim");
  std::filesystem::create_directory(sandbox.work() / "none");
  const std::string work = sandbox.work().string();

  struct Case {
    std::string name;
    // Each case sets only these variables, after the loop has reset them.
    std::map<std::string, std::string> env;  // VISUAL, EDITOR and PATH as given; others unset
    std::string used;                        // the editor that ran; empty: none
    std::vector<std::string> err;
  };
  // A VISUAL path to a missing file falls through to EDITOR, which may carry arguments; nano is
  // chosen over vi and nvim in the same directory, and the empty "none" directory searched first
  // adds nothing.
  const Case cases[] = {
      {"a missing VISUAL gives way to a working EDITOR",
       {{"VISUAL", work + "/missing-editor"}, {"EDITOR", "sh " + work + "/edit.sh"}},
       "edit.sh", {}},
      {"VISUAL not on the search path, no EDITOR: the one listed editor there",
       {{"VISUAL", "no-such-editor --wait"}, {"PATH", work + "/one"}}, "emacs", {}},
      {"neither set: the first listed editor found, not the first in the directory",
       {{"PATH", work + "/none:" + work + "/two"}}, "nano", {}},
      {"an EDITOR found on the search path wins over the list",
       {{"EDITOR", "vi"}, {"PATH", work + "/two"}}, "vi", {}},
      {"no editor anywhere", {{"PATH", work + "/none"}}, "",
       {"error: Failed to open editor: no editor found: set VISUAL or EDITOR to an editor on the "
        "search path"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the log and environment of the previous case so each case starts with no VISUAL or
    // EDITOR and a default PATH.
    std::filesystem::remove(sandbox.work() / "used");
    sandbox.unset_env("VISUAL");
    sandbox.unset_env("EDITOR");
    sandbox.set_env("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const auto& [name, value] : c.env) sandbox.set_env(name, value);
    const ChildResult result = sandbox.run(with_ledger({"update", "rr", k_role, "-e"}));
    // The log holds one line per run, so exactly the name and a newline means the chosen editor
    // ran once and no other ran.
    EXPECT_EQ(read_file(sandbox.work() / "used").value_or(""), c.used.empty() ? "" : c.used + "\n");
    EXPECT_EQ(result.err_lines(), c.err);
    // Only the case without an editor is expected to exit 1.
    EXPECT_EQ(result.status, c.used.empty() ? 1 : 0);
    if (!c.used.empty()) {
      EXPECT_EQ(sent_collections(), std::vector<std::string>{"banks"});
    }
  }

  // An editor that fails ends the command with its command and exit status.
  sandbox.set_env("PATH", "/usr/local/bin:/usr/bin:/bin");
  // The quotes in VISUAL group "exit 3" as one argument; the error below shows the command without
  // them.
  sandbox.set_env("VISUAL", "sh -c 'exit 3'");
  const ChildResult failed = sandbox.run(with_ledger({"update", "rr", k_role, "-e"}));
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err_lines(),
            std::vector<std::string>{"error: Failed to open editor: editor 'sh -c exit 3' exited "
                                     "with error: exit status: 3"});
}

TEST_P(UpdateRulesE2e, SubjectsAddAndRemove) {
  // "AQI=" and "AwQ=" are held; "BQY=" is new.
  const std::string done = "Role binding subjects updated successfully\n";
  // One held subject among new ones refuses the whole add, and one unknown subject refuses the
  // whole remove.
  const QelCase refused[] = {
      {"add a held subject", {"update", "role-binding-subjects", "add", k_binding, "--subject",
        "BQY=", "--subject", "AQI="}, 1, "", {"error: One or more subjects already exist"}},
      {"remove an unknown subject", {"update", "role-binding-subjects", "r", k_binding, "--subjs",
        "AQI=", "--subject", "BQY="}, 1, "", {"error: One or more subjects do not exist"}},
      {"not base64", {"update", "role-binding-subjects", "a", k_binding, "--subject", "A*=="}, 1,
       "", {"error: Invalid byte 42, offset 1."}},
  };
  expect_runs(refused);
  // Decodes the last update as a RoleBinding and lists its subjects in order.
  const auto sent_subjects = [&] {
    const auto binding = last_document<sdk::RoleBinding>();
    return std::vector<std::string>(binding.subjects().begin(), binding.subjects().end());
  };

  const QelCase cases[] = {
      {"add twice", {"update", "role-binding-subjects", "add", k_binding, "--subject", "BQY=",
        "--subject", "BQY="}, 0, done, {}},
  };
  expect_runs(cases);
  const auto update = last_operation().update_document();
  // The whole subject list is written back, so merge_repeated is off and only subjects is masked.
  EXPECT_FALSE(update.merge_repeated());
  EXPECT_EQ(Paths(update.field_mask().paths().begin(), update.field_mask().paths().end()),
            Paths{"subjects"});
  const std::string added("\x05\x06", 2);
  // The added subject is appended twice after the two held ones, so duplicates within one add are
  // kept.
  EXPECT_EQ(sent_subjects(), (std::vector<std::string>{subjects[0], subjects[1], added, added}));

  // Removing deletes every copy and keeps the order of the rest.
  ASSERT_EQ(qel({"update", "role-binding-subjects", "remove", k_binding, "--subject", "BQY=",
                 "--subject", "AQI="})
                .out,
            done);
  // BQY= goes in both its copies and AQI= goes too, so only AwQ= remains.
  EXPECT_EQ(sent_subjects(), std::vector<std::string>{subjects[1]});

  // The subject is invalid base64, yet the reported error is the missing binding, so the binding
  // is looked up before subjects are decoded.
  const ChildResult missing =
      qel({"update", "role-binding-subjects", "add", "00000000-0000-4000-8000-000000000000",
           "--subject", "A*=="});
  EXPECT_EQ(missing.status, 1);
  // The ledger client's own error for a binding it does not find, on either transport.
  const std::string not_found =
      GetParam() == Transport::grpc
          ? "error: role binding not found"
          : "error: HTTP status client error (404 Not Found) for url (" + ledger.http_address() +
                "ledger/api/v1/role-binding)";
  EXPECT_EQ(missing.err_lines(), std::vector<std::string>{not_found});
}

QEL_OVER_BOTH_TRANSPORTS(UpdateRulesE2e);

}  // namespace
}  // namespace qel::test_support
