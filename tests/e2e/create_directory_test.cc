// `qel create directory-entry`: aliases, ledgers and object URLs registered with the directory
// service of the test ledger, which demands the bearer token of the per-user token file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "directory/api.pb.h"
#include "protos/src/codec.h"
#include "protos/src/service_methods.h"
#include "tests/e2e/qel_run.h"
#include "tests/ledger/test_ledger.h"

namespace qel::test_support {
namespace {

// The account-set id used by every alias. As raw bytes, it is the 16-byte string that
// AliasCarriesTheTrimmedToken expects.
constexpr std::string_view k_set = "67e55044-10b1-426f-9247-bb680e5fe0c8";

// The test ledger demands "Bearer tok-1" on directory calls. The fixture's file wraps that token
// in blanks and a CRLF, so a passing call shows that the client trims it.
TestLedgerOptions with_token() {
  TestLedgerOptions options;
  options.bearer_token = "tok-1";
  return options;
}

// Each test gets a fresh ledger and sandbox home with the token file already written. Unlike
// CreateE2e, it runs over gRPC only and passes no key file.
class CreateDirectoryE2e : public ::testing::Test {
 protected:
  CreateDirectoryE2e() { write_token(" \ttok-1\r\n"); }

  // Writes the bytes exactly as given, creating the folders first. The ofstream is a temporary, so
  // it closes and flushes at the end of the statement, before any run reads the file.
  void write_token(const std::string& text) const {
    const auto folder = sandbox.home() / ".config" / "qel";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "access.token", std::ios::binary) << text;
  }
  ChildResult qel(std::vector<std::string> args) const {
    std::vector<std::string> all = {"-s", ledger.address(), "--no-tls"};
    all.insert(all.end(), args.begin(), args.end());
    return sandbox.run(all);
  }
  // The requests of `method` that the ledger received, in order.
  std::vector<GrpcCall> calls_of(const protos::Method& method) const {
    std::vector<GrpcCall> out;
    for (auto& call : ledger.calls()) {
      if (call.method == method.path) out.push_back(std::move(call));
    }
    return out;
  }
  // Decodes the request of the last CreateAlias call. It returns a default Alias when there is no
  // call or the request does not decode, so checks fail on field values instead of reading past an
  // empty list.
  directory::Alias last_alias() const {
    const auto calls = calls_of(protos::k_directory_create_alias);
    if (calls.empty()) return {};
    return protos::decode<directory::Alias>(calls.back().request).value_or(directory::Alias());
  }

  TestLedger ledger{with_token()};
  QelSandbox sandbox;
};

// Builds an alias command with display name "Shown" and operator "op-1"; the set id defaults to
// k_set.
std::vector<std::string> alias_args(const std::string& handle, const std::string& type,
                                    const std::string& set = std::string(k_set)) {
  return {"create", "directory-entry", "alias", "-a", handle, "-d", "Shown", "-t", type, "-i",
          set, "-o", "op-1"};
}

// The handle has a blank and both kinds of quote. It must reach the service unchanged and be
// echoed, inside single quotes, in the success line.
TEST_F(CreateDirectoryE2e, AliasCarriesTheTrimmedToken) {
  const ChildResult result = qel(alias_args("Al 'x\"", "Email"));
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Alias entry for handle 'Al 'x\"' created successfully.\n");
  EXPECT_EQ(result.err, "");
  const auto calls = calls_of(protos::k_directory_create_alias);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].metadata.count("authorization"), 1u);
  EXPECT_EQ(calls[0].metadata.find("authorization")->second, "Bearer tok-1");
  const auto alias = last_alias();
  EXPECT_EQ(alias.handle(), "Al 'x\"");
  EXPECT_EQ(alias.display_name(), "Shown");
  EXPECT_EQ(alias.alias_type(), directory::Alias::EMAIL);
  EXPECT_EQ(alias.operator_(), "op-1");
  // The set id goes out as the 16 raw bytes of the UUID, not as its text.
  EXPECT_EQ(alias.account_set_id(),
            std::string("\x67\xe5\x50\x44\x10\xb1\x42\x6f\x92\x47\xbb\x68\x0e\x5f\xe0\xc8", 16));
}

// The type matches in any case. The set id is read from braced uppercase, urn:uuid: and bare hex
// forms, and each must give the same bytes as the first run's hyphenated form.
TEST_F(CreateDirectoryE2e, AliasTypesInAnyCase) {
  struct Case {
    std::string type, set;
    directory::Alias::Type sent;
  };
  const Case cases[] = {
      {"handle", std::string(k_set), directory::Alias::HANDLE},
      {"EMAIL", "{67E55044-10B1-426F-9247-BB680E5FE0C8}", directory::Alias::EMAIL},
      {"pHoNe", "urn:uuid:67e55044-10b1-426f-9247-bb680e5fe0c8", directory::Alias::PHONE},
      {"PhOnE", "67e5504410b1426f9247bb680e5fe0c8", directory::Alias::PHONE},
  };
  // n gives each run its own handle (h0, h1, ...), so no case collides with an alias that already
  // exists.
  int n = 0;
  ASSERT_EQ(qel(alias_args("first", "handle")).status, 0);
  const std::string last_set_id = last_alias().account_set_id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(qel(alias_args("h" + std::to_string(n++), c.type, c.set)).status, 0);
    EXPECT_EQ(last_alias().alias_type(), c.sent);
    EXPECT_EQ(last_alias().account_set_id(), last_set_id);
  }
}

// The ending of the status text when the server sent no details and no metadata.
const std::string k_status_tail = ", details: [], metadata: MetadataMap { headers: {} }";

// A fault of one method of the directory, and the one error line the command then ends with.
struct FaultCase {
  std::string name;
  // Held by reference; the protos::k_directory_* constants used in the cases outlive the arrays.
  const protos::Method& method;
  Fault fault;
  std::vector<std::string> args;
  std::string line;
};

// An alias type that is unknown, including one with a leading blank, is refused by the client
// before any call. A taken handle reaches the service once, and its AlreadyExists status is
// printed in full with exit status 1.
TEST_F(CreateDirectoryE2e, RefusalsBeforeAndAtTheService) {
  // Registers "taken" so that the "exists" case hits a duplicate.
  ASSERT_EQ(qel(alias_args("taken", "handle")).status, 0);
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string error;
    std::size_t sent;  // calls of CreateAlias that reach the service
  };
  const Case cases[] = {
      {"e-mail", alias_args("a", "e-mail"), "error: Invalid alias type", 0},
      {"blank before", alias_args("a", " email"), "error: Invalid alias type", 0},
      {"exists", alias_args("taken", "handle"),
       "error: status: AlreadyExists, message: \"alias already exists\"" + k_status_tail, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted before each run, because calls keep adding up over the loop.
    const std::size_t before = calls_of(protos::k_directory_create_alias).size();
    const ChildResult result = qel(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.error});
    EXPECT_EQ(calls_of(protos::k_directory_create_alias).size(), before + c.sent);
  }
}

// The status text shows the metadata the server sent with its status, answer headers first,
// then trailers, in the order sent: keys and text values as debug strings, a "-bin" value as a
// byte string. The status details are shown once, as details, not again as their metadata.
TEST_F(CreateDirectoryE2e, StatusTextShowsTheMetadataTheServerSent) {
  const std::vector<std::string> ledger_args = {"create", "directory-entry", "ledger", "-o", "op",
                                                "-u", "u"};
  // Picks the base fault from trailers_only, then sets the full status (details included) and both
  // metadata maps on it.
  const auto failing = [](grpc::Status status, std::multimap<std::string, std::string> initial,
                          std::multimap<std::string, std::string> trailing, bool trailers_only) {
    Fault fault = trailers_only ? refuse_trailers_only(status.error_code(), status.error_message())
                                : fail_with(status.error_code(), status.error_message());
    fault.status = std::move(status);
    fault.initial_metadata = std::move(initial);
    fault.trailing_metadata = std::move(trailing);
    return fault;
  };
  // In the second case the trailing std::multimap sorts by key. It holds x-b-bin first, then x-t
  // "2" and x-t "1" in insertion order, which is the order the expected line shows after the
  // header x-h. The two detail bytes appear as [1, 2].
  const FaultCase cases[] = {
      {"a trailer", protos::k_directory_create_ledger,
       failing(grpc::Status(grpc::StatusCode::ALREADY_EXISTS, "dup"), {}, {{"x-dir-k", "v1"}},
               false),
       ledger_args,
       "error: status: AlreadyExists, message: \"dup\", details: [], metadata: MetadataMap { "
       "headers: {\"x-dir-k\": \"v1\"} }"},
      {"headers, then trailers, each key's values in order", protos::k_directory_list_ledgers,
       failing(grpc::Status(grpc::StatusCode::NOT_FOUND, "gone", std::string("\x01\x02", 2)),
               {{"x-h", "say \"hi\" \\ ok"}},
               {{"x-t", "2"}, {"x-b-bin", std::string("\x00\xff\n", 3)}, {"x-t", "1"}}, false),
       {"find", "directory-entries", "ledger"},
       "error: status: NotFound, message: \"gone\", details: [1, 2], metadata: MetadataMap { "
       "headers: {\"x-h\": \"say \\\"hi\\\" \\\\ ok\", \"x-b-bin\": b\"\\x00\\xff\\n\", \"x-t\": "
       "\"2\", \"x-t\": \"1\"} }"},
      {"a refusal in trailers only", protos::k_directory_create_ledger,
       failing(grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "no"), {{"x-h", "a"}},
               {{"x-t", "b"}}, true),
       ledger_args,
       "error: status: PermissionDenied, message: \"no\", details: [], metadata: MetadataMap { "
       "headers: {\"x-h\": \"a\", \"x-t\": \"b\"} }"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    ledger.faults().add(std::string(c.method.path), c.fault);
    const ChildResult result = qel(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
  }
}

// With no file, the missing token is reported even though the alias type is also bad, so the token
// is read before the type is checked. Bytes that are not UTF-8 count as no token. A second line, a
// tab or non-ASCII letters fail before sending. A wrong token and a blank file are both sent; the
// blank one is trimmed to nothing.
TEST_F(CreateDirectoryE2e, TokenFileFaults) {
  struct Case {
    std::string name;
    std::optional<std::string> token;  // none: no file
    std::vector<std::string> args;
    std::string error;
    std::size_t sent;
  };
  const std::string unauthenticated =
      "error: status: Unauthenticated, message: \"missing or wrong bearer token\"" + k_status_tail;
  const Case cases[] = {
      {"no file, bad type too", std::nullopt, alias_args("a", "e-mail"),
       "error: authentication token not found", 0},
      {"not UTF-8", "tok\xFF\n", alias_args("a", "handle"), "error: authentication token not found",
       0},
      {"two lines", "tok-1\nmore\n", alias_args("a", "handle"),
       "error: failed to parse metadata value", 0},
      // gRPC sends printable ASCII only, and would end the process on anything else.
      {"a tab inside", "to\tkB\n", alias_args("a", "handle"),
       "error: failed to parse metadata value", 0},
      {"letters outside ASCII", "t\xC3\xB6k\xE2\x82\xAC\n", alias_args("a", "handle"),
       "error: failed to parse metadata value", 0},
      {"wrong token", "tok-2\n", alias_args("a", "handle"), unauthenticated, 1},
      {"blank file", " \n", alias_args("a", "handle"), unauthenticated, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = sandbox.home() / ".config" / "qel" / "access.token";
    // Removing the file first lets each case start from its own file, or from none.
    std::filesystem::remove(file);
    if (c.token) write_token(*c.token);
    const std::size_t before = calls_of(protos::k_directory_create_alias).size();
    const ChildResult result = qel(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.error});
    const auto calls = calls_of(protos::k_directory_create_alias);
    ASSERT_EQ(calls.size(), before + c.sent);
    // Only the cases that reached the service have a header to check. The blank file's token trims
    // to empty, leaving "Bearer ".
    if (c.sent == 1) {
      const std::string sent = calls.back().metadata.find("authorization")->second;
      EXPECT_EQ(sent, c.name == "blank file" ? "Bearer " : "Bearer tok-2");
    }
  }

  // The channel is asked for before the token file is read.
  const ChildResult no_server = sandbox.run({"create", "d", "ledger", "-o", "op", "-u", "u"});
  EXPECT_EQ(no_server.err_lines(), std::vector<std::string>{"error: server addr missing"});
}

// "d" and "l" reach directory-entry and ledger; the request must carry the operator and the URL.
TEST_F(CreateDirectoryE2e, LedgerThroughItsHiddenName) {
  const ChildResult result =
      qel({"create", "d", "l", "-o", "op-2", "--url", "https://ledger.example"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Ledger entry created successfully.\n");
  const auto calls = calls_of(protos::k_directory_create_ledger);
  ASSERT_EQ(calls.size(), 1u);
  const auto ledger_entry = protos::decode<directory::Ledger>(calls[0].request);
  ASSERT_TRUE(ledger_entry.has_value());
  EXPECT_EQ(ledger_entry->operator_(), "op-2");
  EXPECT_EQ(ledger_entry->url(), "https://ledger.example");

  // The HTTP transport of the ledger client does not touch directory calls.
  ASSERT_EQ(qel({"--http", "create", "d", "ledger", "-o", "op-3", "-u", "u"}).status, 0);
  EXPECT_EQ(calls_of(protos::k_directory_create_ledger).size(), 2u);
}

// The test ledger's answer uses object id ...0001 and a fixed signature. Stdout shows the response
// in a multi-line debug form, followed by the success line.
TEST_F(CreateDirectoryE2e, ObjectUrlPrintedInItsPrettyForm) {
  const ChildResult result = qel({"create", "directory-entry", "o"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string id = "00000000000000000000000000000001";
  EXPECT_EQ(result.out,
            "ObjectUrlResponse {\n"
            "    presigned_url: \"http://127.0.0.1/objects/" + id + "?signature=test\",\n"
            "    object_id: \"" + id + "\",\n"
            "    url: \"http://127.0.0.1/objects/" + id + "\",\n"
            "}\n"
            "Object URL created successfully.\n");
}

// A create whose answer the client refused (none, one over the 4 MiB bound, one that does not
// decode) came after the directory had the whole request, which it may have applied: the line
// says so, and the request went out once. A search or a lookup keeps the status text alone.
TEST_F(CreateDirectoryE2e, ARefusedAnswerToACreateMayHaveBeenApplied) {
  const std::string applied = "; the directory may have applied it";
  const std::string missing =
      "error: status: Internal, message: \"Missing response message.\"" + k_status_tail;
  // padded_to(5 << 20) makes an answer of 5242880 bytes, over the client's bound of 4194304 bytes
  // (4 MiB), which are the two numbers the message reports.
  const std::string over = "error: status: ResourceExhausted, message: \"Received message larger "
                           "than max (5242880 vs. 4194304)\"" + k_status_tail;
  const std::string undecodable =
      "error: status: Internal, message: \"failed to decode Protobuf message: invalid varint\"" +
      k_status_tail;
  const FaultCase cases[] = {
      {"an alias, no message", protos::k_directory_create_alias, ok_without_message(),
       alias_args("a1", "handle"), missing + applied},
      {"an alias, over the bound", protos::k_directory_create_alias,
       padded_to(std::size_t{5} << 20), alias_args("a2", "handle"), over + applied},
      {"a ledger entry, no message", protos::k_directory_create_ledger, ok_without_message(),
       {"create", "directory-entry", "ledger", "-o", "op", "-u", "u"}, missing + applied},
      {"an object URL, no message", protos::k_directory_create_object_url, ok_without_message(),
       {"create", "directory-entry", "object-url"}, missing + applied},
      {"an object URL that does not decode", protos::k_directory_create_object_url,
       undecodable_answer(), {"create", "directory-entry", "object-url"}, undecodable + applied},
      {"a search, no message", protos::k_directory_list_ledgers, ok_without_message(),
       {"find", "directory-entries", "ledger"}, missing},
      {"a lookup, no message", protos::k_directory_get_object_url, ok_without_message(),
       {"get", "directory-entry", "-o", "id"}, missing},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted before the fault is added. Each case must show exactly one more call, so the request
    // was sent once.
    const std::size_t before = calls_of(c.method).size();
    ledger.faults().add(std::string(c.method.path), c.fault);
    const ChildResult result = qel(c.args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(calls_of(c.method).size(), before + 1);
  }
  // Served before its answer was padded: the directory applied it.
  EXPECT_EQ(last_alias().handle(), "a2");
}

}  // namespace
}  // namespace qel::test_support
