// `qel find directory-entries`: aliases a page at a time and the ledgers, with the bearer token
// of the per-user token file.

#include <gtest/gtest.h>

#include "directory/api.pb.h"
#include "protos/src/service_methods.h"
#include "tests/ledger/fault_script.h"
#include "tests/e2e/find_fixture.h"

namespace qel::test_support {
namespace {

using Lines = std::vector<std::string>;

const std::string k_alice =
    "PrettyAlias {\n    _handle: \"alice\",\n    _alias_type: Email,\n"
    "    _account_set_id: 05050505-0505-0505-0505-050505050501,\n    _operator: \"op-1\",\n}\n";
const std::string k_alex =
    "PrettyAlias {\n    _handle: \"al\\\"ex\",\n    _alias_type: Handle,\n"
    "    _account_set_id: 05050505-0505-0505-0505-050505050501,\n    _operator: \"op-1\",\n}\n";

TEST_F(FindFixture, DirectoryEntries) {
  write_token(" tok-1\r\n");
  expect_at_ledger({
      {"aliases by prefix; an unknown type prints as Handle",
       {"find", "directory-entries", "alias", "-a", "al"}, 0, k_alex + k_alice + "next: \n", {}},
      {"hidden aliases of the commands and options",
       {"f", "d", "a", "--handle", "ali", "--pt", ""}, 0, k_alice + "next: \n", {}},
      {"no match", {"find", "directory-entries", "alias", "-a", "zz"}, 0, "next: \n", {}},
      {"ledgers", {"find", "d", "l"}, 0,
       "Ledger {\n    operator: \"op-1\",\n    url: \"https://ledger.example/\",\n}\n", {}},
      {"a page token the directory does not know",
       {"find", "d", "alias", "-a", "a", "--page-token", "x"}, 1, "",
       {"error: status: InvalidArgument, message: \"invalid page token\", details: [], metadata: "
        "MetadataMap { headers: {} }"}},
      {"alias without a handle", {"find", "d", "alias"}, 2, "",
       {"error: the following required arguments were not provided:", "  --handle <HANDLE>", "",
        "Usage: qel find directory-entries alias [OPTIONS]", "",
        "For more information, try '--help'."}},
  });
  // Every directory call carried the one token, trimmed; none was signed.
  for (const GrpcCall& call : ledger.calls()) {
    if (call.method.find("DirectoryService") == std::string::npos) continue;
    EXPECT_EQ(call.metadata.count("authorization"), 1u);
    EXPECT_EQ(call.metadata.find("authorization")->second, "Bearer tok-1");
  }
  // The search asks for 20, with the subject and page token only when given.
  ASSERT_EQ(sandbox.run(at_ledger({"find", "d", "a", "-a", "b", "--subject", "s", "--token", "2"}))
                .status,
            0);
  directory::SearchAliasesRequest last;
  for (const GrpcCall& call : ledger.calls()) {
    if (call.method == protos::k_directory_search_aliases.path) {
      ASSERT_TRUE(last.ParseFromString(call.request));
    }
  }
  EXPECT_EQ(last.handle_prefix(), "b");
  EXPECT_EQ(last.page_size(), 20);
  EXPECT_EQ(last.subject(), "s");
  EXPECT_EQ(last.page_token(), "2");
}

// Paging is the operator's: the printed token, passed back, gives the next page; an alias that
// cannot be shown stops the page where it stands, without its next line.
TEST_F(FindFixture, DirectoryPagesAndABrokenAlias) {
  write_token("tok-1");
  directory::Alias alias;
  alias.set_account_set_id(std::string(15, '\x05') + '\x01');
  alias.set_operator_("op-2");
  alias.set_alias_type(directory::Alias::PHONE);
  for (int i = 0; i < 21; ++i) {
    alias.set_handle("p" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    ledger.seed_alias(alias);
  }
  alias.set_handle("q1");
  ledger.seed_alias(alias);
  alias.set_handle("q2");
  alias.set_account_set_id(std::string(15, '\x05'));
  ledger.seed_alias(alias);
  const auto shown = [](const std::string& handle) {
    return "PrettyAlias {\n    _handle: \"" + handle +
           "\",\n    _alias_type: Phone,\n"
           "    _account_set_id: 05050505-0505-0505-0505-050505050501,\n"
           "    _operator: \"op-2\",\n}\n";
  };
  std::string first_page;
  for (int i = 0; i < 20; ++i) {
    first_page += shown("p" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  }
  expect_at_ledger({
      {"a full page names the next", {"find", "d", "alias", "-a", "p"}, 0,
       first_page + "next: 20\n", {}},
      {"the token passed back", {"find", "d", "alias", "-a", "p", "--page-token", "20"}, 0,
       shown("p20") + "next: \n", {}},
      {"a set id of 15 bytes", {"find", "d", "alias", "-a", "q"}, 1, shown("q1"),
       {"error: invalid length: expected 16 bytes, found 15"}},
  });
}

// The token is printed as it came, but a server cannot drive the terminal or forge a line with it.
TEST_F(FindFixture, DirectoryNextTokenIsEscaped) {
  write_token("tok-1");
  directory::SearchAliasesResponse answer;
  answer.set_next_page_token("2\x1b]0;pwned\x07\nerror: forged\x7f");
  ledger.faults().add(std::string(protos::k_directory_search_aliases.path),
                      answer_with(answer.SerializeAsString()));
  expect_at_ledger({{"escaped", {"find", "d", "alias", "-a", "p"}, 0,
                     "next: 2\\u{1b}]0;pwned\\u{7}\\nerror: forged\\u{7f}\n", {}}});
}

TEST_F(FindFixture, DirectoryTokenFile) {
  expect_at_ledger({
      {"no token file", {"find", "d", "l"}, 1, "", {"error: No such file or directory (os error 2)"}},
  });
  // gRPC sends printable ASCII only; anything else would end the process inside gRPC. Such a
  // token ends the run with one line, before anything is sent, for the directory and the ledger.
  const std::string tokens[] = {"one\ntwo\n", "to\tkB\n", "t\xC3\xB6k\xE2\x82\xAC\n"};
  for (const std::string& token : tokens) {
    SCOPED_TRACE(token);
    write_token(token);
    const std::size_t before = ledger.calls().size();
    expect_at_ledger({
        {"directory", {"find", "d", "l"}, 1, "", {"error: failed to parse metadata value"}},
        {"ledger", {"find", "banks"}, 1, "", {"error: failed to parse metadata value"}},
    });
    EXPECT_EQ(ledger.calls().size(), before);
  }
  // One reader for both: a token file larger than any token is refused by name, before
  // anything is sent.
  write_token(std::string((std::size_t{1} << 20) + 1, 'a'));
  const std::string too_large = "error: token file \"" +
                                (sandbox.home() / ".config/qel/access.token").string() +
                                "\" is larger than the limit of 1048576 bytes";
  std::size_t before = ledger.calls().size();
  expect_at_ledger({
      {"directory, too large", {"find", "d", "l"}, 1, "", {too_large}},
      {"ledger, too large", {"find", "banks"}, 1, "", {too_large}},
  });
  EXPECT_EQ(ledger.calls().size(), before);
  // A token that is not UTF-8: the directory command names the fault and sends nothing; the
  // ledger client goes without a token, silently, as with no file at all.
  write_token("tok\xFF\n");
  expect_at_ledger({{"directory, not UTF-8",
                     {"find", "d", "l"},
                     1,
                     "",
                     {"error: stream did not contain valid UTF-8"}}});
  EXPECT_EQ(ledger.calls().size(), before);
  const ChildResult banks = run({"find", "banks"});
  EXPECT_EQ(banks.status, 0) << banks.err;
  EXPECT_EQ(banks.err, "");
  const auto calls = ledger.calls();
  ASSERT_GT(calls.size(), before);
  for (std::size_t i = before; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].metadata.count("authorization"), 0u) << calls[i].method;
  }

  // The directory is asked over gRPC at the server address even with --http.
  EXPECT_EQ(sandbox.run({"--http", "find", "d", "l"}).err_lines(),
            Lines{"error: server addr missing"});
}

}  // namespace
}  // namespace qel::test_support
