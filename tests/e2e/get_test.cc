// `qel get`: single items from the ledger, the image store, the block explorer, the directory and
// the run's own key, against the test ledger.

#include <gtest/gtest.h>

#include "protos/src/insert.h"
#include "protos/src/metadata.h"
#include "sdk/model/model.pb.h"
#include "sdk/rbac.pb.h"
#include "codecs/src/base64.h"
#include "codecs/src/hex.h"
#include "sdk/tests/golden.h"
#include "tests/e2e/ledger_fixture.h"

namespace qel::test_support {
namespace {

namespace tx = sdk::transaction;

// Packs a metadata record under the given type URL; SetUp uses both a bare name and a
// type.googleapis.com-prefixed one for the same Memo.
google::protobuf::Any item(std::string type_url, const google::protobuf::Message& record) {
  return protos::pack_metadata(type_url, record);
}

// A root, a holder, a transfer (tx 3) carrying metadata items of several kinds, an action
// (tx 4), one document of each kind, a stored object and two images.
class GetE2e : public ::testing::Test, public LedgerSandbox {
 protected:
  // The order of submissions fixes the block numbers in the trailing comments (1 to 4), which
  // later tests rely on: `get transfer 3`, `get action 4`, and a block height of 4.
  void SetUp() override {
    root = client.create_account("", true);    // 1
    holder = client.create_account(root, false);  // 2
    // Stops SetUp when the holder was not created, since the transfer, the action and the account
    // metadata all name it.
    ASSERT_FALSE(holder.empty());

    tx::TransactionData transfer = transfer_data(root, holder, 100);
    // The metadata items go on the transfer's first step.
    auto* metadata = transfer.mutable_transfer()->mutable_transfer_steps(0)->mutable_metadata();
    sdk::metadata::Memo memo;
    // The quote and the line end make every printed format escape them.
    memo.set_plaintext("say \"hi\"\n");
    *metadata->Add() = item("qel.sdk.metadata.Memo", memo);
    *metadata->Add() = item("qel.sdk.metadata.Fee", sdk::metadata::Fee());
    *metadata->Add() = item("qel.sdk.metadata.Contract", sdk::metadata::Contract());
    *metadata->Add() = item("qel.sdk.metadata.OfflineToken", sdk::metadata::TokenWithdraw());
    *metadata->Add() = item("type.googleapis.com/qel.sdk.metadata.Memo", memo);
    auto sent = client.submit(transfer, client.signer, std::string("\x01\xab", 2));  // 3
    // A failed submit or an error answer ends SetUp here, because every later block number would
    // shift.
    ASSERT_TRUE(sent && !sent->has_error());

    tx::TransactionData action;
    action.mutable_invoke_action()->set_name("ping");
    action.mutable_invoke_action()->set_from_account(holder);
    action.mutable_invoke_action()->set_payload("abc");
    action.mutable_invoke_action()->mutable_target()->mutable_any_account();
    // Block 4; `get action 4` reads it back.
    ASSERT_FALSE(client.submit(action)->has_error());  // 4

    seed_documents();
    object_id = ledger.seed_object();
    // "a/../b" checks that a name with slashes is sent as one path segment; "blank" checks an
    // empty image, which is reported as not found with status 0.
    ledger.seed_image("logo", "\x89PNG");
    ledger.seed_image("a/../b", "climbed");
    ledger.seed_image("blank", "");
  }

  // One document of each kind, inserted in one batch, with ids made of a repeated byte so the
  // tests can name them; for example, 16 bytes of 0x33 is the set id written as
  // 33333333-3333-3333-3333-333333333333.
  void seed_documents() {
    sdk::DocumentOperations operations;
    sdk::model::Bank bank;
    bank.set_id(std::string(16, '\x11'));
    bank.set_owner(std::string(32, '\x01'));
    bank.set_short_name("First");
    *operations.add_operations() = protos::insert(bank);
    sdk::model::AccountMetadata metadata;
    metadata.set_id(holder);
    metadata.set_owner(std::string(32, '\x02'));
    metadata.set_name("Holder");
    *operations.add_operations() = protos::insert(metadata);
    sdk::model::AccountSet set;
    set.set_id(std::string(16, '\x33'));
    set.set_owner(std::string(32, '\x03'));
    set.add_accounts(holder);
    *operations.add_operations() = protos::insert(set);
    sdk::Role role;
    role.set_id(std::string(16, '\x44'));
    role.set_name("auditor");
    role.set_created_at(1'700'000'000'000);
    *operations.add_operations() = protos::insert(role);
    sdk::RoleBinding binding;
    binding.set_id(std::string(16, '\x55'));
    binding.set_name("auditors");
    // Points the binding at the role seeded just above, whose id is 16 bytes of 0x44.
    binding.set_role(std::string(16, '\x44'));
    binding.add_subjects(std::string(32, '\x06'));
    *operations.add_operations() = protos::insert(binding);
    // A failed ASSERT here only leaves this helper, but the failure is still recorded and the test
    // fails.
    ASSERT_TRUE(ledger.seed_documents(operations));
  }

  // Every ledger record in every format, as the golden files show them for either transport.
  void expect_records_in_every_format() {
    struct Record {
      std::string name;
      std::vector<std::string> args;
    };
    const Record records[] = {
        {"account", {"get", "account", encode_hex(holder)}},
        {"account_metadata", {"get", "account-metadata", encode_hex(holder)}},
        {"account_set", {"get", "as", "33333333-3333-3333-3333-333333333333"}},
        {"action", {"get", "action", "4"}},
        {"bank", {"get", "b", encode_hex(std::string(16, '\x11'))}},
        {"role", {"get", "role", encode_hex(std::string(16, '\x44'))}},
        {"role_binding", {"get", "rb", encode_hex(std::string(16, '\x55'))}},
    };
    for (const auto& record : records) {
      // The golden file is named by the format's extension; the ron golden is produced by the raw
      // format, so -f raw is passed for it.
      for (const auto& format : k_golden_formats) {
        std::vector<std::string> args = record.args;
        args.insert(args.end(),
                    {"-f", std::string(format.extension == "ron" ? "raw" : format.extension)});
        const std::string name = "get/" + record.name + "." + std::string(format.extension);
        SCOPED_TRACE(name);
        // over() adds the connection options for the fixture's transport, so the gRPC and HTTP
        // fixtures are checked against the same goldens.
        QEL_EXPECT_GOLDEN(name, outcome(sandbox.run(over(transport, args))));
      }
    }
  }

  // Defaults to gRPC; GetHttpE2e changes it before the base SetUp runs.
  Transport transport = Transport::grpc;
  std::string root, holder, object_id;
};

// The same ledger reached over HTTP, where the server address also serves the block explorer.
class GetHttpE2e : public GetE2e {
 protected:
  void SetUp() override {
    // Set before GetE2e::SetUp, so every run made after it uses HTTP.
    transport = Transport::http;
    GetE2e::SetUp();
  }

  // The HTTP client's refusal of a resource the ledger does not know.
  std::string not_found(const std::string& resource) const {
    // For example, not_found("action") gives the refusal text with the ledger's HTTP address
    // followed by ledger/api/v1/action.
    return "error: HTTP status client error (404 Not Found) for url (" + ledger.http_address() +
           "ledger/api/v1/" + resource + ")";
  }
};

TEST(GetPagesE2e, HelpPages) {
  QelSandbox sandbox;
  // A bare `get` prints the get page with status 2; the other cases ask for help and take the
  // defaults.
  const HelpCase cases[] = {
      {{"get"}, "help/get.txt", 2, true},
      {{"g", "--help"}, "help/get.txt"},
      {{"get", "transfer", "-h"}, "help/get_transfer.txt"},
      {{"get", "la", "--help"}, "help/get_account.txt"},
      {{"get", "help", "key-pair"}, "help/get_key_pair.txt"},
      {{"get", "directory-entry", "-h"}, "help/get_directory_entry.txt"},
  };
  expect_help_pages(sandbox, cases);
}

TEST_F(GetE2e, LedgerRecordsInEveryFormat) {
  expect_records_in_every_format();
  QEL_SKIP_IF_ACCEPTING();
}

TEST_F(GetHttpE2e, LedgerRecordsInEveryFormat) {
  expect_records_in_every_format();
  QEL_SKIP_IF_ACCEPTING();
}

TEST_F(GetE2e, LedgerFailuresAndMissingPrerequisites) {
  // The hex id names an account that was never created. "xyz" is refused by the parser with status
  // 2 and usage lines before any request is made.
  const QelCase cases[] = {
      {"unknown account", grpc({"get", "account", "01800001000000000700000000000003"}), 1, "",
       {"error: account not found"}},
      {"unknown bank", grpc({"get", "bank", "00"}), 1, "", {"error: bank not found"}},
      {"unknown action", grpc({"get", "action", "99"}), 1, "", {"error: action not found"}},
      {"no server", {"-k", "key.der", "get", "block-height"}, 1, "",
       {"error: server addr missing"}},
      {"no signer", {"-s", ledger.address(), "--no-tls", "get", "action", "4"}, 1, "",
       {"error: signer missing"}},
      {"bad id before anything runs", grpc({"get", "account", "xyz"}), 2, "",
       {"error: invalid value 'xyz' for '<ID>': invalid length for raw ID byte slice", "",
        "Usage: qel get account [OPTIONS] <ID>", "", "For more information, try '--help'."}},
  };
  expect_runs(sandbox, cases);
}

TEST_F(GetE2e, LedgerValuesAndKeys) {
  // The images are fetched from the ledger's HTTP authority; the gRPC address used further down
  // shows what happens when the image store does not answer.
  const std::string image_server = http_authority();
  const QelCase cases[] = {
      {"block height", grpc({"get", "block-height"}), 0, "4\n", {}},
      {"offline key", grpc({"get", "ok"}), 0, encode_base64(ledger.offline_public_key()) + "\n",
       {}},
      {"public key", grpc({"get", "public-key"}), 0, std::string(k_fixed_public_key) + "\n", {}},
      {"public key as hex array", {"-k", "key.der", "get", "pk", "-f", "hex-array"}, 0,
       "[0x6e, 0x7a, 0x1c, 0xdd, 0x29, 0xb0, 0xb7, 0x8f, 0xd1, 0x3a, 0xf4, 0xc5, 0x59, 0x8f, "
       "0xef, 0xf4, 0xef, 0x2a, 0x97, 0x16, 0x6e, 0x3c, 0xa6, 0xf2, 0xe4, 0xfb, 0xfc, 0xcd, 0x80, "
       "0x50, 0x5b, 0xf1]\n",
       {}},
      {"key pair", {"-k", "key.der", "get", "key-pair", "-f", "hex-str"}, 0,
       "302e020100300506032b657004220420" + encode_hex(std::string(32, '\x05')) + "\n",
       {}},
      {"key pair as uuid", {"-k", "key.der", "get", "sk", "-f", "uuid"}, 1, "",
       {"error: Unsupported format"}},
      {"public key as uuid", {"-k", "key.der", "get", "public-key", "-f", "uuid"}, 1, "",
       {"error: Unsupported format"}},
      {"key pair without a key", {"get", "key-pair"}, 1, "", {"error: raw key missing"}},
      {"public key without a signer", {"get", "public-key"}, 1, "", {"error: signer missing"}},
      {"image", {"-s", image_server, "--no-tls", "get", "image", "logo"}, 0, "iVBORw==\n", {}},
      {"image name as one path segment", {"-s", image_server, "--no-tls", "get", "i", "a/../b"},
       0, "Y2xpbWJlZA==\n", {}},
      {"empty image", {"-s", image_server, "--no-tls", "get", "image", "blank"}, 0, "",
       {"Image blank not found"}},
      {"missing image", {"-s", image_server, "--no-tls", "get", "image", "none"}, 1, "",
       {"error: image not found"}},
      {"image name \"..\"", {"-s", image_server, "--no-tls", "get", "image", ".."}, 1, "",
       {"error: invalid image name \"..\": an image name is not empty, \".\" or \"..\""}},
      {"image name \".\"", {"-s", image_server, "--no-tls", "get", "image", "."}, 1, "",
       {"error: invalid image name \".\": an image name is not empty, \".\" or \"..\""}},
      {"empty image name", {"-s", image_server, "--no-tls", "get", "image", ""}, 1, "",
       {"error: invalid image name \"\": an image name is not empty, \".\" or \"..\""}},
      {"image store not answering", grpc({"get", "image", "logo"}), 1, "",
       {"error: image not found"}},
      {"image without a server", {"get", "image", "logo"}, 1, "",
       {"error: server addr missing"}},
  };
  expect_runs(sandbox, cases);
}

TEST_F(GetE2e, DirectoryEntries) {
  const QelCase cases[] = {
      {"known object", grpc({"get", "directory-entry", "-o", object_id}), 0,
       "ObjectUrlResponse {\n    presigned_url: \"http://127.0.0.1/objects/" + object_id +
           "?signature=test\",\n    object_id: \"" + object_id +
           "\",\n    url: \"http://127.0.0.1/objects/" + object_id + "\",\n}\n",
       {}},
      {"unknown object", grpc({"get", "d", "-o", "none"}), 1, "",
       {"error: status: NotFound, message: \"object not found\", details: [], metadata: "
        "MetadataMap { headers: {} }"}},
      {"no server", {"get", "d", "-o", object_id}, 1, "", {"error: server addr missing"}},
  };
  expect_runs(sandbox, cases);
}

// An object id is printed as the directory answers it, quotes and line ends escaped.
TEST(GetDirectoryE2e, EscapedTexts) {
  TestLedgerOptions options;
  // The base URL contains a quote, a backslash and a line end, so the printed struct must show
  // each one escaped.
  options.object_base_url = "http://127.0.0.1/o\"b\\j\n/";
  // A ledger of its own, so that the changed object base URL affects no other test.
  LedgerSandbox run(options);
  const std::string id = run.ledger.seed_object();
  const QelCase cases[] = {
      {"escaped", run.grpc({"get", "directory-entry", "--object-id", id}), 0,
       "ObjectUrlResponse {\n    presigned_url: \"http://127.0.0.1/o\\\"b\\\\j\\n/" + id +
           "?signature=test\",\n    object_id: \"" + id +
           "\",\n    url: \"http://127.0.0.1/o\\\"b\\\\j\\n/" + id + "\",\n}\n",
       {}},
  };
  expect_runs(run.sandbox, cases);
}

// Over gRPC the server address serves no block explorer: its notice comes first, then the
// transfer without a signer.
TEST_F(GetE2e, TransfersWithoutTheBlockExplorer) {
  // Only the start of the notice is compared, because the rest depends on how the explorer request
  // failed.
  const std::string notice_start = "Failed to get transaction from block explorer: ";
  struct Case {
    std::string name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"transfer_view", {"get", "transfer", "3"}},
      {"transfer_json", {"get", "t", "3", "-f", "json"}},
      {"transfer_yaml", {"get", "t", "3", "-f", "yaml"}},
      {"transfer_csv", {"get", "t", "3", "-f", "csv"}},
      {"transfer_enhanced", {"get", "transfer", "3", "-e"}},
      {"transfer_enhanced_json", {"get", "transfer", "-e", "3", "--format", "JSON"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult result = sandbox.run(grpc(c.args));
    // The output must match the golden even though the explorer failed; the transfer comes from
    // the ledger.
    QEL_EXPECT_GOLDEN("get/" + c.name + ".txt", result.out);
    const std::vector<std::string> err = result.err_lines();
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.front().substr(0, notice_start.size()), notice_start);
    // The notice is always the first error line; only CSV adds a second one and a failing status.
    if (c.name == "transfer_csv") {
      // The view is one map, which CSV cannot hold.
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(err, (std::vector<std::string>{err.front(),
                                               "error: CSV write error: serializing maps is not "
                                               "supported"}));
    } else {
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(err.size(), 1u);
    }
  }
  // An unknown transfer: the explorer is asked first, then the ledger's refusal ends the run.
  const ChildResult unknown = sandbox.run(grpc({"get", "transfer", "99"}));
  EXPECT_EQ(unknown.status, 1);
  ASSERT_EQ(unknown.err_lines().size(), 2u);
  EXPECT_EQ(unknown.err_lines()[1], "error: transfer not found");
  QEL_SKIP_IF_ACCEPTING();
}

// The same values over HTTP, where an unknown record is refused by the HTTP client with its 404
// text.
TEST_F(GetHttpE2e, LedgerValuesAndFailures) {
  const QelCase cases[] = {
      {"block height", http({"get", "bh"}), 0, "4\n", {}},
      {"offline key", http({"get", "offline-key"}), 0,
       encode_base64(ledger.offline_public_key()) + "\n", {}},
      {"unknown account", http({"get", "account", "01800001000000000700000000000003"}), 1, "",
       {not_found("indexed-account")}},
      {"unknown action", http({"get", "action", "99"}), 1, "", {not_found("action")}},
      {"image", http({"get", "image", "logo"}), 0, "iVBORw==\n", {}},
  };
  expect_runs(sandbox, cases);
}

// The explorer names the transaction's signer, which the views show after the transfer.
TEST_F(GetHttpE2e, TransfersWithTheBlockExplorer) {
  // The signer's public key in base64; each signed view must contain it.
  const std::string signer = encode_base64(client.signer.public_key());
  struct Case {
    std::string golden;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"transfer_view_signed", {"get", "transfer", "3"}},
      {"transfer_json_signed", {"get", "t", "3", "-f", "json"}},
      {"transfer_enhanced_signed", {"get", "transfer", "3", "--enhanced"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const ChildResult result = sandbox.run(http(c.args));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out.find(signer), std::string::npos);
    QEL_EXPECT_GOLDEN("get/" + c.golden + ".txt", result.out);
  }
  QEL_SKIP_IF_ACCEPTING();
}

// An explorer that knows no such transaction adds no signer and no notice; one that fails,
// answers what does not decode or switches protocols unasked adds a notice; the transfer is
// printed all the same.
TEST_F(GetHttpE2e, TransfersWhenTheBlockExplorerFails) {
  // The URL that every explorer notice below names.
  const std::string query = ledger.http_address() + "block-explorer/api/v2/transactions?filter[id]=3";
  // Four faults for the explorer, one for each run in the loop, in the same order as the notices.
  ledger.faults().add(std::string(k_explorer_faults), ok_without_message());
  ledger.faults().add(std::string(k_explorer_faults),
                      fail_with(grpc::StatusCode::UNAVAILABLE, "explorer down"));
  ledger.faults().add(std::string(k_explorer_faults), undecodable_answer());
  // A 101 answer with a body still counts as a failure.
  ledger.faults().add(std::string(k_explorer_faults),
                      answer_http({.status = 101, .body = R"({"data":[]})"}));
  // The first fault answers without a message, so the first run must leave standard error empty.
  const std::vector<std::string> notices = {
      "",
      "Failed to get transaction from block explorer: HTTP status server error (503 Service "
      "Unavailable) for url (" + query + ")",
      "Failed to get transaction from block explorer: error decoding response body for url (" +
          query + ")",
      "Failed to get transaction from block explorer: HTTP status informational (101 Switching "
      "Protocols) for url (" + query + ")",
  };
  for (const std::string& notice : notices) {
    SCOPED_TRACE(notice);
    const ChildResult result = sandbox.run(http({"get", "transfer", "3", "-f", "json"}));
    EXPECT_EQ(result.status, 0);
    // Each non-empty notice is the only error line, followed by its line end.
    EXPECT_EQ(result.err, notice.empty() ? "" : notice + "\n");
    // Every run prints the same golden as the gRPC run without the explorer, so no signer was
    // added in any of these cases.
    QEL_EXPECT_GOLDEN("get/transfer_json.txt", result.out);
  }
}

}  // namespace
}  // namespace qel::test_support
