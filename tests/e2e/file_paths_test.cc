// Paths that a user names, written and read by the built `qel`: what each kind of node at the
// path is after each command that writes it, and where the bytes went (no planted link or FIFO
// hands a secret to a reader, none holds the run; another user's link is never followed for a
// secret, the user's own is; no device is replaced); a new key never takes the place of anything;
// names and paths at the system's limit, and a link whose full path passes it; standard output
// redirected to the file a command writes; inputs that never end are refused at their bound,
// under a memory limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "codecs/src/base64.h"
#include "protos/src/codec.h"
#include "codecs/src/hex.h"
#include "sdk/metadata.pb.h"
#include "sdk/transaction/transaction.pb.h"
#include "signing/src/ed25519.h"
#include "tests/e2e/qel_run.h"
#include "tests/e2e/traced_run.h"
#include "tests/ledger/test_ledger.h"
#include "tests/support/fake_identity_server.h"
#include "tests/support/node_listing.h"
#include "tests/support/other_users.h"
#include "tests/support/scratch_dir.h"

namespace qel::test_support {
namespace {

namespace fs = std::filesystem;

// Every node of `dir` (see list_nodes): a file holding `written` shows "new", any other its
// text in quotes.
std::string state_of(const fs::path& dir, const std::string& written, bool with_owners = false) {
  return list_nodes(
      dir,
      [&](const std::string& text) {
        return text == written ? std::string("new") : "\"" + text + "\"";
      },
      with_owners);
}

// A FIFO with a reader that does not wait: the bytes a writer sends stay in the pipe.
int fifo_with_reader(const fs::path& path) {
  ::mkfifo(path.c_str(), 0600);
  return ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
}

std::string drain_fifo(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// The name of the offline-token file of transaction `id`.
std::string offline_token_node(int id) {
  char name[32];
  std::snprintf(name, sizeof name, "ot-%016x.tok", id);
  return name;
}

const std::string k_offline_token_node = offline_token_node(1);

// `text` with the random digits of each kept offline-token file's name ("ot-{id}.{8 hex
// digits}.tok") shown as "<kept>".
std::string mask_kept(const std::string& text) {
  static const std::regex kept("(ot-[0-9a-f]{16})\\.[0-9a-f]{8}\\.tok");
  return std::regex_replace(text, kept, "$1.<kept>.tok");
}

// The error line of an offline token whose name was refused with `refused`: the token of
// transaction `id` is kept in a file of its own.
std::string kept_token_line(const std::string& refused, int id) {
  char stem[32];
  std::snprintf(stem, sizeof stem, "ot-%016x", id);
  return refused + "; the offline token of transaction " + std::to_string(id) +
         " is kept in \"./" + stem + ".<kept>.tok\"";
}

// Every node of `dir` (see list_nodes): a file holding the n-th of `tokens` shows "token n", any
// other its text in quotes.
std::string state_of_tokens(const fs::path& dir, const std::vector<std::string>& tokens) {
  return list_nodes(dir, [&](const std::string& bytes) {
    const auto found = std::find(tokens.begin(), tokens.end(), bytes);
    return found == tokens.end() ? "\"" + bytes + "\""
                                 : "token " + std::to_string(found - tokens.begin() + 1);
  });
}

// The commands that write a file at a path the user chose, each in one scratch directory.
class Writers {
 public:
  Writers() {
    sandbox.write("ca.pem", identity.ca_pem());
    sandbox.write("provider-ca.pem", provider.ca_pem());
    // An account holding USD, for the offline token that every run makes as transaction 1.
    sdk::transaction::CreateLedgerAccount root;
    root.set_issuance(true);
    root.mutable_instrument()->set_code("USD");
    const std::string root_id = ledger.seed_account(root).value_or("");
    sdk::transaction::CreateLedgerAccount leaf;
    leaf.set_parent_id(root_id);
    account = ledger.seed_account(leaf).value_or("");
    EXPECT_TRUE(ledger.seed_balance(account, 100));
    auto key = signing::Ed25519::new_key_pair_exportable();
    sandbox.write("key.der", key->first);
    sdk::metadata::Contract proposal;
    proposal.set_transactions("transfers");
    sandbox.write("proposal.bin", protos::encode(proposal));
    // Ed25519 signs the same bytes the same way: every endorsement writes this.
    const ChildResult reference = sandbox.run(endorse_args("reference.bin"));
    EXPECT_EQ(reference.status, 0) << reference.err;
    contract = read_file(sandbox.work() / "reference.bin").value_or("");
    endorsed_line = reference.out;
    fs::create_directories(sandbox.work() / "t");
    fs::create_directories(sandbox.work() / "o");
    fs::create_directories(token_dir());
    fs::permissions(token_dir(), fs::perms::owner_all);
  }

  std::vector<std::string> endorse_args(const std::string& output) const {
    return {"-k", "key.der", "endorse", "contract", "--path", "proposal.bin", "-o", output};
  }
  fs::path token_dir() const { return sandbox.home() / ".config" / "qel"; }
  // Lets another user run qel here: reach the scratch directory and read the key.
  void open_to_other_users() const {
    fs::permissions(sandbox.work().parent_path(), fs::perms(0755));
    fs::permissions(sandbox.work() / "key.der", fs::perms(0644));
  }

  struct Writer {
    std::string name;
    fs::path dir;      // where the node is made
    std::string node;  // its name there
    std::function<std::string()> bytes;  // what the command wrote, asked after its run
    std::function<ChildResult()> run;
  };

  std::vector<Writer> all() const {
    const std::vector<std::string> sign_in{
        "-s", identity.authority(), "--ca-cert", "ca.pem", "auth", "-u", "alice",
        "--password", "secret"};
    const std::vector<std::string> provider_sign_in{
        "--ca-cert",     "provider-ca.pem",
        "tarsil-auth",   "--auth-url",
        provider.address() + FakeIdentityServer::provider_base_path(),
        "--client-secret", "client-secret"};
    const auto fixed = [](std::string bytes) { return [bytes] { return bytes; }; };
    return {
        {"endorse contract -o", sandbox.work() / "t", "at", fixed(contract),
         [this] { return sandbox.run(endorse_args("t/at")); }},
        {"auth (access.token)", token_dir(), "access.token", fixed("access-token-1"),
         [this, sign_in] { return sandbox.run(sign_in); }},
        {"create key-pair --file-path", sandbox.work() / "t", "at", fixed(""),
         [this] { return sandbox.run({"create", "key-pair", "-a", "ed25519", "--file-path", "t/at"}); }},
        {"tarsil-auth (access.token)", token_dir(), "access.token", fixed("id-token-1"),
         [this, provider_sign_in] { return sandbox.run(provider_sign_in); }},
        {"create offline-token", sandbox.work() / "o", k_offline_token_node,
         [this] {
           const auto transactions = ledger.transactions();
           return transactions.empty() ? std::string()
                                       : protos::encode(transactions.back().response().token());
         },
         [this] {
           ChildSpec spec = sandbox.spec({"-s", ledger.address(), "--no-tls", "-k", "../key.der",
                                          "create", "offline-token", "--account",
                                          encode_hex(account), "--value", "1"});
           spec.cwd = sandbox.work() / "o";
           return run_child(spec);
         }},
    };
  }

  // Empties the writer's directory for the next case (the sign-in directory stays private).
  void clear(const Writer& writer) const {
    for (const auto& entry : fs::directory_iterator(writer.dir)) fs::remove_all(entry.path());
  }

  FakeIdentityServer identity{IdentityFlavour::Ledger};
  FakeIdentityServer provider{IdentityFlavour::Provider};
  TestLedger ledger;
  std::string account;
  QelSandbox sandbox;
  std::string contract;
  std::string endorsed_line;
};

// What a writer's run left: its status, its error lines, the directory, and where the bytes
// went beside it (standard output, a FIFO).
struct WriteOutcome {
  int status = 0;
  std::vector<std::string> err;
  std::string state;
  std::string out;    // standard output, with the written bytes shown as "<new>"
  std::string piped;  // what a FIFO received, the same way

  bool operator==(const WriteOutcome&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const WriteOutcome& a) {
    os << "{status " << a.status << ", err [";
    for (const auto& line : a.err) os << "\"" << line << "\" ";
    return os << "], state: " << a.state << ", out: \"" << a.out << "\", piped: \"" << a.piped
               << "\"}";
  }
};

std::string mark_new(std::string text, const std::string& written) {
  if (written.empty()) return text;
  const std::size_t at = text.find(written);
  if (at != std::string::npos) text.replace(at, written.size(), "<new>");
  return text;
}

// One kind of target: how it is made for a writer (a descriptor to drain, or -1), and what
// each writer leaves, in the order of Writers::all.
struct TargetKind {
  std::string name;
  std::function<int(const fs::path& dir, const std::string& node)> make;
  std::vector<WriteOutcome> want;
  // Each writer's folder is one that every user writes, with the sticky bit (root's, mode 1777,
  // as /tmp), and its nodes are listed with their owners.
  bool in_shared_folders = false;
};

void expect_kind(const TargetKind& kind) {
  Writers writers;
  const std::vector<Writers::Writer> all = writers.all();
  ASSERT_EQ(kind.want.size(), all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Writers::Writer& writer = all[i];
    SCOPED_TRACE(kind.name + ", " + writer.name);
    writers.clear(writer);
    if (kind.in_shared_folders) fs::permissions(writer.dir, fs::perms(01777));
    const int fifo = kind.make(writer.dir, writer.node);
    const ChildResult result = writer.run();
    const std::string bytes = writer.bytes();
    // An error line that names a token file in the sign-in directory shows HOME as "$HOME".
    std::vector<std::string> err = result.err_lines();
    for (std::string& line : err) {
      const std::string home = writers.sandbox.home().string();
      if (const std::size_t at = line.find(home); at != std::string::npos) {
        line.replace(at, home.size(), "$HOME");
      }
      line = mask_kept(line);
    }
    WriteOutcome after{result.status, err,
                       mask_kept(state_of(writer.dir, bytes, kind.in_shared_folders)),
                       mark_new(result.out, bytes),
                       fifo >= 0 ? mark_new(drain_fifo(fifo), bytes) : ""};
    // The endorsement's own line names the contract, which is the same every time.
    if (after.out.ends_with(writers.endorsed_line)) {
      after.out.replace(after.out.size() - writers.endorsed_line.size(),
                        writers.endorsed_line.size(), "<endorsed>");
    }
    EXPECT_EQ(after, kind.want[i]);
    // The next writer starts from an empty sign-in directory: the ledger client reads the
    // bearer token there, and a FIFO left at access.token would keep it waiting.
    writers.clear(writer);
  }
}

const std::string k_signed_in = "Authenticated successfully!\n";
// tarsil-auth prints its success line before it writes the token.
const std::string k_provider_signed_in =
    "Log in at https://id.example/activate\nYour verification code is WXYZ-1234\n"
    "Authenticated successfully\n";
const std::string k_token_made = "txn-id: 1\n";
const std::string k_token_file_line = "created offline token: ./" + k_offline_token_node + "\n";
const std::string k_id_token_node = "id.token file 0600 \"id-token-1\"";
const std::string k_offline_new = k_offline_token_node + " file 0600 new";
const std::vector<std::string> k_key_exists = {"error: file exists: \"t/at\""};
const std::string k_device_refused = "error: a device is never replaced by a secret: ";
// The file that keeps the offline token of transaction 1 where its name is refused.
const std::string k_kept_new = "ot-0000000000000001.<kept>.tok file 0600 new";

TEST(FilePathsE2e, ARegularFileIsReplacedWithoutSetuidOrSetgid) {
  expect_kind({"regular file",
               [](const fs::path& dir, const std::string& node) {
                 const fs::path path = dir / node;
                 std::ofstream(path) << "old";
                 ::chmod(path.c_str(), 06750);
                 return -1;
               },
               {{0, {}, "at file 0750 new", "<endorsed>", ""},
                {0, {}, "access.token file 0600 new; " + k_id_token_node, k_signed_in, ""},
                {1, k_key_exists, "at file 6750 \"old\"", "", ""},
                {0, {}, "access.token file 0600 new", k_provider_signed_in, ""},
                {0, {}, k_offline_new, k_token_made + k_token_file_line, ""}}});
}

TEST(FilePathsE2e, ALinkToARegularFile) {
  expect_kind({"link to a regular file",
               [](const fs::path& dir, const std::string& node) {
                 std::ofstream(dir / "target") << "old";
                 ::chmod((dir / "target").c_str(), 0640);
                 fs::create_symlink("target", dir / node);
                 return -1;
               },
               // Every writer follows the user's own link; a secret's file is made private.
               {{0, {}, "at -> target; target file 0640 new", "<endorsed>", ""},
                {0, {}, "access.token -> target; " + k_id_token_node + "; target file 0600 new",
                 k_signed_in, ""},
                {1, k_key_exists, "at -> target; target file 0640 \"old\"", "", ""},
                {0, {}, "access.token -> target; target file 0600 new", k_provider_signed_in, ""},
                {0, {}, k_offline_token_node + " -> target; target file 0600 new",
                 k_token_made + k_token_file_line, ""}}});
}

// Settings kept together elsewhere (under version control) and linked into place: a sign-in
// writes its token through the user's own link into a new private file that takes the linked
// file's place in its own directory, and the link stays.
TEST(FilePathsE2e, ATokenGoesThroughTheUsersOwnLinkToTheLinkedFile) {
  Writers writers;
  const fs::path dot = writers.sandbox.home() / "dot";
  fs::create_directories(dot);
  const fs::path linked = writers.token_dir() / "access.token";
  for (const Writers::Writer& writer : writers.all()) {
    if (writer.node != "access.token") continue;
    SCOPED_TRACE(writer.name);
    writers.clear(writer);
    fs::remove_all(dot / "access.token");
    std::ofstream(dot / "access.token") << "old token";
    ::chmod((dot / "access.token").c_str(), 0644);
    fs::create_symlink("../../dot/access.token", linked);
    const ChildResult result = writer.run();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(fs::read_symlink(linked), "../../dot/access.token");
    EXPECT_EQ(list_nodes(dot, [](const std::string& text) { return "\"" + text + "\""; }),
              "access.token file 0600 \"" + writer.bytes() + "\"");
  }
}

// A FIFO at the path: an ordinary file is written into it, a secret replaces it with a new
// private file and its reader gets nothing.
TEST(FilePathsE2e, AFifoIsWrittenInPlaceUnlessTheBytesAreASecret) {
  expect_kind({"FIFO",
               [](const fs::path& dir, const std::string& node) {
                 return fifo_with_reader(dir / node);
               },
               {{0, {}, "at fifo", "<endorsed>", "<new>"},
                {0, {}, "access.token file 0600 new; " + k_id_token_node, k_signed_in, ""},
                {1, k_key_exists, "at fifo", "", ""},
                {0, {}, "access.token file 0600 new", k_provider_signed_in, ""},
                {0, {}, k_offline_new, k_token_made + k_token_file_line, ""}}});
}

// Offline-token files have names anyone can foresee (the transaction's id, and the test ledger
// numbers transactions from 1): FIFOs planted at the next ones, a reader on each, get nothing,
// and each token lands in a new private file. A FIFO that nobody reads holds no run either.
TEST(FilePathsE2e, FifosAtTheNextOfflineTokenNamesGetNoToken) {
  Writers writers;
  const Writers::Writer offline = writers.all().back();
  std::vector<int> readers;
  for (int id = 1; id <= 3; ++id) {
    readers.push_back(fifo_with_reader(offline.dir / offline_token_node(id)));
  }
  // Nobody reads this one.
  ASSERT_EQ(::mkfifo((offline.dir / offline_token_node(4)).c_str(), 0600), 0);
  std::vector<std::string> tokens;
  std::string want;
  for (int id = 1; id <= 4; ++id) {
    const std::string name = offline_token_node(id);
    SCOPED_TRACE(name);
    const ChildResult result = offline.run();
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "txn-id: " + std::to_string(id) + "\ncreated offline token: ./" + name + "\n");
    EXPECT_EQ(result.err, "");
    tokens.push_back(offline.bytes());
    want += (want.empty() ? "" : "; ") + name + " file 0600 token " + std::to_string(id);
  }
  for (const int reader : readers) EXPECT_EQ(drain_fifo(reader), "");
  EXPECT_EQ(state_of_tokens(offline.dir, tokens), want);
}

// A file that `owner` owns at `at`, holding `text`, with `mode`.
void plant_file(const fs::path& at, const std::string& text, mode_t mode, uid_t owner) {
  std::ofstream(at) << text;
  ::chmod(at.c_str(), mode);
  EXPECT_EQ(::chown(at.c_str(), owner, owner), 0);
}

// A symbolic link that `owner` owns at `at`, to `target`.
void plant_link(const std::string& target, const fs::path& at, uid_t owner) {
  fs::create_symlink(target, at);
  EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0);
}

// In folders that every user writes, with the sticky bit (root's, mode 1777, as /tmp), another
// user's file, FIFO or link at the path, or at the end of root's own link, is taken by no
// writer, root included: a token's run fails with the system's error as `-o` does, and every
// node stays as it was, with its owner and its bytes. A token's file is made by rename, which
// root could make over anyone's node there; the rule of every write is asked first all the same.
// The offline token that the ledger issued is kept all the same, in the private file made for
// it before the ledger was asked, under a fresh name that the error line gives.
TEST(FilePathsE2e, NoWriterTakesAnotherUsersNodeInAFolderAnyoneWrites) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  const std::vector<std::string> refused = {"error: Permission denied (os error 13)"};
  const std::vector<std::string> token_refused = {"error: failed to write access token"};
  // What each writer leaves: the node at its name, shown as `node`, and what stands beside it
  // (listed after it), all as they were; the sign-in writes neither of its files.
  const auto refused_by_all = [&](const std::string& node, const std::string& beside) {
    const std::string after = beside.empty() ? "" : "; " + beside;
    const auto at = [&](const std::string& name) { return name + " " + node + after; };
    return std::vector<WriteOutcome>{
        {1, refused, at("at"), "", ""},
        {1, refused, "access.token " + node + after, "", ""},
        {1, k_key_exists, at("at"), "", ""},
        {1, token_refused, at("access.token"), k_provider_signed_in, ""},
        // The token that the ledger issued is kept in a file of its own.
        {1,
         {kept_token_line(refused[0], 1)},
         "ot-0000000000000001.<kept>.tok file 0600 new uid 0; " + at(k_offline_token_node),
         k_token_made,
         ""},
    };
  };
  expect_kind({"another user's file",
               [](const fs::path& dir, const std::string& node) {
                 plant_file(dir / node, "old", 0666, k_other_user);
                 return -1;
               },
               refused_by_all("file 0666 \"old\" uid 65534", ""), true});
  expect_kind({"another user's FIFO, with a reader",
               [](const fs::path& dir, const std::string& node) {
                 const int reader = fifo_with_reader(dir / node);
                 ::chmod((dir / node).c_str(), 0666);
                 EXPECT_EQ(::chown((dir / node).c_str(), k_other_user, k_other_user), 0);
                 return reader;
               },
               refused_by_all("fifo uid 65534", ""), true});
  expect_kind({"another user's link to a third user's file",
               [](const fs::path& dir, const std::string& node) {
                 plant_file(dir / "x", "theirs", 0644, k_third_user);
                 plant_link("x", dir / node, k_other_user);
                 return -1;
               },
               refused_by_all("-> x uid 65534", "x file 0644 \"theirs\" uid 65533"), true});
  expect_kind({"root's own link to another user's file",
               [](const fs::path& dir, const std::string& node) {
                 plant_file(dir / "x", "old", 0666, k_other_user);
                 plant_link("x", dir / node, 0);
                 return -1;
               },
               refused_by_all("-> x uid 0", "x file 0666 \"old\" uid 65534"), true});
}

// Offline-token files have names anyone can foresee. In a folder that every user writes, with
// the sticky bit (mode 1777, root's as /tmp, or another user's), a token takes at its name only
// what every write may take: another user's link (to the null device, to standard output, to a
// third user's file), file or FIFO there, or at the end of the runner's own link, is refused
// with the system's error, root's run included, and the node stays; the token reaches no reader
// and no standard output, and is kept in its runner's private file under a fresh name. A user's
// token and `-o` end with the same line there. (Root's run against another user's file, FIFO
// and links is NoWriterTakesAnotherUsersNodeInAFolderAnyoneWrites's.) A new name and
// the runner's own links to the runner's own files are taken, and the folder owner's nodes by
// that owner or root (the sticky bit keeps them from anyone else, whose rename fails), each
// token in a private file (0600) of its runner's.
TEST(FilePathsE2e, OfflineTokensInAFolderAnyoneWritesTakeOnlyWhatEveryWriteMay) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  Writers writers;
  // The users who run qel reach the scratch directory and read the key.
  writers.open_to_other_users();
  const fs::path folders = writers.sandbox.work() / "o";
  struct Case {
    std::string name;
    uid_t folder_owner;
    // Plants in the folder at the token's name `node` (a reader's descriptor, or -1).
    std::function<int(const fs::path& dir, const std::string& node)> plant;
    uid_t runner;
    std::string err;    // the error line, none when the token is written
    std::string state;  // of the folder: the token shown as "token", "{node}" its name
  };
  const std::string refused = "error: Permission denied (os error 13)";
  const auto others_link_to = [](std::string target) {
    return [=](const fs::path& dir, const std::string& node) {
      plant_link(target, dir / node, k_other_user);
      return -1;
    };
  };
  const auto others_file = [](const fs::path& dir, const std::string& node) {
    plant_file(dir / node, "old", 0666, k_other_user);
    return -1;
  };
  const auto fifo_of = [](uid_t owner) {
    return [=](const fs::path& dir, const std::string& node) {
      const int reader = fifo_with_reader(dir / node);
      ::chmod((dir / node).c_str(), 0666);
      EXPECT_EQ(::chown((dir / node).c_str(), owner, owner), 0);
      return reader;
    };
  };
  const auto own_link_to_file_of = [](uid_t link_owner, uid_t file_owner) {
    return [=](const fs::path& dir, const std::string& node) {
      plant_file(dir / "x", "old", 0666, file_owner);
      plant_link("x", dir / node, link_owner);
      return -1;
    };
  };
  const auto nothing = [](const fs::path&, const std::string&) { return -1; };
  const Case cases[] = {
      {"another user's link to the null device", 0, others_link_to("/dev/null"), 0, refused,
       "{node} -> /dev/null uid 65534"},
      {"another user's link to standard output", 0, others_link_to("/proc/self/fd/1"), 0,
       refused, "{node} -> /proc/self/fd/1 uid 65534"},
      {"another user's link to the null device, a user runs", 0, others_link_to("/dev/null"),
       k_third_user, refused, "{node} -> /dev/null uid 65534"},
      {"another user's link to standard output, a user runs", 0,
       others_link_to("/proc/self/fd/1"), k_third_user, refused,
       "{node} -> /proc/self/fd/1 uid 65534"},
      {"another user's file, a user runs", 0, others_file, k_third_user, refused,
       "{node} file 0666 \"old\" uid 65534"},
      {"a new name", 0, nothing, 0, "", "{node} file 0600 token uid 0"},
      {"a new name, a user runs", 0, nothing, k_third_user, "",
       "{node} file 0600 token uid 65533"},
      {"root's own link to root's own file", 0, own_link_to_file_of(0, 0), 0, "",
       "{node} -> x uid 0; x file 0600 token uid 0"},
      {"the user's own link to the user's own file", 0,
       own_link_to_file_of(k_third_user, k_third_user), k_third_user, "",
       "{node} -> x uid 65533; x file 0600 token uid 65533"},
      {"the folder owner's file, the folder owner runs", k_other_user, others_file,
       k_other_user, "", "{node} file 0600 token uid 65534"},
      {"the folder owner's FIFO, with a reader", k_other_user, fifo_of(k_other_user), 0, "",
       "{node} file 0600 token uid 0"},
      {"the folder owner's link to standard output, a user runs: the sticky bit keeps it",
       k_other_user, others_link_to("/proc/self/fd/1"), k_third_user,
       "error: Operation not permitted (os error 1)", "{node} -> /proc/self/fd/1 uid 65534"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const int id = static_cast<int>(i) + 1;
    const std::string node = offline_token_node(id);
    SCOPED_TRACE(c.name);
    const fs::path dir = folders / std::to_string(id);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms(01777));
    ASSERT_EQ(::chown(dir.c_str(), c.folder_owner, c.folder_owner), 0);
    const int reader = c.plant(dir, node);
    ChildSpec spec = writers.sandbox.spec({"-s", writers.ledger.address(), "--no-tls", "-k",
                                           "../../key.der", "create", "offline-token",
                                           "--account", encode_hex(writers.account), "--value",
                                           "1"});
    spec.cwd = dir;
    if (c.runner != 0) spec.user = c.runner;
    const ChildResult result = run_child(spec);
    const std::string token = writers.all().back().bytes();
    const std::string made = "txn-id: " + std::to_string(id) + "\n";
    EXPECT_EQ(result.status, c.err.empty() ? 0 : 1);
    std::vector<std::string> err = result.err_lines();
    for (std::string& line : err) line = mask_kept(line);
    EXPECT_EQ(err, c.err.empty() ? std::vector<std::string>{}
                                 : std::vector<std::string>{kept_token_line(c.err, id)});
    EXPECT_EQ(result.out,
              c.err.empty() ? made + "created offline token: ./" + node + "\n" : made);
    if (reader >= 0) {
      EXPECT_EQ(drain_fifo(reader), "");
    }
    std::string want = c.state;
    want.replace(want.find("{node}"), 6, node);
    // A refused name leaves the token in its runner's private file, under a fresh name.
    if (!c.err.empty()) {
      want = mask_kept(node.substr(0, node.size() - 4) + ".00000000.tok") +
             " file 0600 token uid " + std::to_string(c.runner) + "; " + want;
    }
    EXPECT_EQ(mask_kept(list_nodes(
                  dir,
                  [&](const std::string& bytes) {
                    return bytes == token ? std::string("token") : "\"" + bytes + "\"";
                  },
                  true)),
              want);
  }
  // `-o` at another user's file there, by the same user: the same line.
  const fs::path dir = folders / "endorse";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms(01777));
  plant_file(dir / "endorsed.bin", "old", 0666, k_other_user);
  ChildSpec spec = writers.sandbox.spec({"-k", "../../key.der", "endorse", "contract", "--path",
                                         "../../proposal.bin", "-o", "endorsed.bin"});
  spec.cwd = dir;
  spec.user = k_third_user;
  const ChildResult endorsed = run_child(spec);
  EXPECT_EQ(endorsed.status, 1);
  EXPECT_EQ(endorsed.err_lines(), std::vector<std::string>{refused});
  EXPECT_EQ(endorsed.out, "");
  EXPECT_EQ(state_of(dir, writers.contract, true), "endorsed.bin file 0666 \"old\" uid 65534");
}

// In a folder that every user writes, with the sticky bit (mode 1777, root's, as /tmp), `-o`
// follows a link only where the system would, whatever this machine sets: another user's link
// there, to the user's file or to a new name in the user's folder, is refused with the system's
// error, nothing is written and the link stays. The user's own link and the folder owner's are
// followed.
TEST(FilePathsE2e, AnOutputFollowsOnlyTheLinksTheSystemWouldInAFolderAnyoneWrites) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  Writers writers;
  const QelSandbox& sandbox = writers.sandbox;
  writers.open_to_other_users();
  const fs::path place = sandbox.work() / "place";
  const fs::path shared = place / "shared";
  const fs::path mine = place / "mine";
  struct Case {
    std::string name;
    uid_t link_owner;
    std::string target;  // of the link "shared/endorsed.bin"
    int status;
    std::vector<std::string> err;
    std::string out;
    std::string state;  // of `place`, the contract shown as "new"
  };
  const std::vector<std::string> refused = {"error: Permission denied (os error 13)"};
  const std::string notes = "mine dir; mine/notes.txt file 0644 ";
  const std::string link = "; shared dir; shared/endorsed.bin -> ../mine/";
  const Case cases[] = {
      {"another user's link to the user's file", k_other_user, "notes.txt", 1, refused, "",
       notes + "\"notes\"" + link + "notes.txt"},
      {"another user's link to a new name in the user's folder", k_other_user, "endorsed.bin", 1,
       refused, "", notes + "\"notes\"" + link + "endorsed.bin"},
      {"the user's own link", k_third_user, "notes.txt", 0, {}, writers.endorsed_line,
       notes + "new" + link + "notes.txt"},
      {"the folder owner's link", 0, "notes.txt", 0, {}, writers.endorsed_line,
       notes + "new" + link + "notes.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(place);
    fs::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    fs::create_directory(mine);
    ASSERT_EQ(::chown(mine.c_str(), k_third_user, k_third_user), 0);
    std::ofstream(mine / "notes.txt") << "notes";
    ::chmod((mine / "notes.txt").c_str(), 0644);
    ASSERT_EQ(::chown((mine / "notes.txt").c_str(), k_third_user, k_third_user), 0);
    fs::create_symlink("../mine/" + c.target, shared / "endorsed.bin");
    ASSERT_EQ(::lchown((shared / "endorsed.bin").c_str(), c.link_owner, c.link_owner), 0);
    ChildSpec spec = sandbox.spec({"-k", "../../key.der", "endorse", "contract", "--path",
                                   "../../proposal.bin", "-o", "endorsed.bin"});
    spec.cwd = shared;
    spec.user = k_third_user;
    const ChildResult result = run_child(spec);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err_lines(), c.err);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(state_of(place, writers.contract), c.state);
  }
}

// From a working folder below one that the user may not search (mode 0700, root's), the user's
// own links are followed as the system follows them, and nothing above the working folder is
// looked at: `-o` and an offline token go through links to the user's own files, which take
// the bytes (the token's file private, 0600), and the links stay.
TEST(FilePathsE2e, TheUsersOwnLinksAreFollowedBelowAFolderTheUserMayNotSearch) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  Writers writers;
  const QelSandbox& sandbox = writers.sandbox;
  writers.open_to_other_users();
  const fs::path closed = sandbox.work() / "closed";
  const fs::path me = closed / "me";
  fs::create_directories(me / "kept");
  fs::permissions(closed, fs::perms(0700));
  for (const fs::path& file : {me / "kept" / "contract.bin", me / "kept" / "token.tok"}) {
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), 0644);
  }
  fs::create_symlink("kept/contract.bin", me / "lnk");
  fs::create_symlink("kept/token.tok", me / k_offline_token_node);
  for (const auto& entry : fs::recursive_directory_iterator(me)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), k_third_user, k_third_user), 0);
  }
  ASSERT_EQ(::chown(me.c_str(), k_third_user, k_third_user), 0);
  // Input files are read by their full path, which the user may search: the contract's reader
  // resolves every folder of its path.
  const std::string key = (sandbox.work() / "key.der").string();
  const std::string proposal = (sandbox.work() / "proposal.bin").string();
  const auto run_there = [&](const std::vector<std::string>& args) {
    ChildSpec spec = sandbox.spec(args);
    spec.cwd = me;
    spec.user = k_third_user;
    return run_child(spec);
  };
  const ChildResult endorsed =
      run_there({"-k", key, "endorse", "contract", "--path", proposal, "-o", "lnk"});
  EXPECT_EQ(endorsed.status, 0) << endorsed.err;
  EXPECT_EQ(endorsed.out, writers.endorsed_line);
  const ChildResult token =
      run_there({"-s", writers.ledger.address(), "--no-tls", "-k", key, "create",
                 "offline-token", "--account", encode_hex(writers.account), "--value", "1"});
  EXPECT_EQ(token.status, 0) << token.err;
  EXPECT_EQ(token.out, k_token_made + k_token_file_line);
  const auto transactions = writers.ledger.transactions();
  ASSERT_FALSE(transactions.empty());
  const std::string made = protos::encode(transactions.back().response().token());
  EXPECT_EQ(list_nodes(me,
                       [&](const std::string& bytes) {
                         return bytes == writers.contract ? std::string("contract")
                                : bytes == made           ? std::string("token")
                                                          : "\"" + bytes + "\"";
                       }),
            "kept dir; kept/contract.bin file 0644 contract; kept/token.tok file 0600 token; "
            "lnk -> kept/contract.bin; " +
                k_offline_token_node + " -> kept/token.tok");
}

// A device at a secret's path (here a node with /dev/zero's numbers, which takes every write;
// the null device's would be the one device a secret may go to) is never opened or replaced for
// it: the run fails, naming the path, and the device stays. A file that holds no secret is
// written into it.
TEST(FilePathsE2e, ADeviceIsNeverReplacedByASecret) {
  {
    ScratchDir probe;
    if (::mknod((probe.path() / "zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
      GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
    }
  }
  expect_kind({"device",
               [](const fs::path& dir, const std::string& node) {
                 EXPECT_EQ(::mknod((dir / node).c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
                 return -1;
               },
               {{0, {}, "at device", "<endorsed>", ""},
                {1, {k_device_refused + "\"$HOME/.config/qel/access.token\""}, "access.token device",
                 "", ""},
                {1, k_key_exists, "at device", "", ""},
                {1, {"error: failed to write access token"}, "access.token device",
                 k_provider_signed_in, ""},
                {1,
                 {kept_token_line(k_device_refused + "\"./" + k_offline_token_node + "\"", 1)},
                 k_kept_new + "; " + k_offline_token_node + " device", k_token_made, ""}}});
}

// A planted link to a FIFO: an ordinary file is written through it, a secret replaces it, and
// the FIFO's reader gets no secret.
TEST(FilePathsE2e, ALinkToAFifoNeverCarriesASecret) {
  expect_kind({"link to a FIFO",
               [](const fs::path& dir, const std::string& node) {
                 fs::create_symlink("fifo", dir / node);
                 return fifo_with_reader(dir / "fifo");
               },
               {{0, {}, "at -> fifo; fifo fifo", "<endorsed>", "<new>"},
                {0, {}, "access.token file 0600 new; fifo fifo; " + k_id_token_node, k_signed_in, ""},
                {1, k_key_exists, "at -> fifo; fifo fifo", "", ""},
                {0, {}, "access.token file 0600 new; fifo fifo", k_provider_signed_in, ""},
                {0, {}, "fifo fifo; " + k_offline_new, k_token_made + k_token_file_line, ""}}});
}

// A planted link to a socket: an ordinary file cannot be written there (ENXIO), a secret
// replaces the link.
TEST(FilePathsE2e, ALinkToASocket) {
  expect_kind({"link to a socket",
               [](const fs::path& dir, const std::string& node) {
                 EXPECT_TRUE(make_socket_node(dir / "sock"));
                 fs::create_symlink("sock", dir / node);
                 return -1;
               },
               {{1, {"error: No such device or address (os error 6)"}, "at -> sock; sock socket", "", ""},
                {0, {}, "access.token file 0600 new; " + k_id_token_node + "; sock socket", k_signed_in,
                 ""},
                {1, k_key_exists, "at -> sock; sock socket", "", ""},
                {0, {}, "access.token file 0600 new; sock socket", k_provider_signed_in, ""},
                {0, {}, k_offline_new + "; sock socket", k_token_made + k_token_file_line, ""}}});
}

// The user's own link into a folder that every user writes (/dev/shm; here a folder of the
// scratch directory with the same mode) to a file that anyone may write: an ordinary file is
// written through it, a secret goes into a new private file that takes that file's place, so
// whoever holds the old one open reads nothing of it. A link to a device (/dev/zero) never gets
// a secret, nor is the device replaced: the run fails, naming the path.
TEST(FilePathsE2e, ALinkToAFileAnyoneWritesOrToADeviceNeverCarriesASecret) {
  const std::string shm = "shm dir; shm/x file 0666 \"old\"";
  const std::string shm_new = "shm dir; shm/x file 0600 new";
  expect_kind({"link into a folder anyone writes",
               [](const fs::path& dir, const std::string& node) {
                 fs::create_directory(dir / "shm");
                 ::chmod((dir / "shm").c_str(), 01777);
                 std::ofstream(dir / "shm" / "x") << "old";
                 ::chmod((dir / "shm" / "x").c_str(), 0666);
                 fs::create_symlink("shm/x", dir / node);
                 return -1;
               },
               {{0, {}, "at -> shm/x; shm dir; shm/x file 0666 new", "<endorsed>", ""},
                {0, {}, "access.token -> shm/x; " + k_id_token_node + "; " + shm_new, k_signed_in,
                 ""},
                {1, k_key_exists, "at -> shm/x; " + shm, "", ""},
                {0, {}, "access.token -> shm/x; " + shm_new, k_provider_signed_in, ""},
                {0, {}, k_offline_token_node + " -> shm/x; " + shm_new,
                 k_token_made + k_token_file_line, ""}}});
  expect_kind({"link to a device anyone writes",
               [](const fs::path& dir, const std::string& node) {
                 fs::create_symlink("/dev/zero", dir / node);
                 return -1;
               },
               {{0, {}, "at -> /dev/zero", "<endorsed>", ""},
                {1, {k_device_refused + "\"$HOME/.config/qel/access.token\""},
                 "access.token -> /dev/zero", "", ""},
                {1, k_key_exists, "at -> /dev/zero", "", ""},
                {1, {"error: failed to write access token"}, "access.token -> /dev/zero",
                 k_provider_signed_in, ""},
                {1,
                 {kept_token_line(k_device_refused + "\"./" + k_offline_token_node + "\"", 1)},
                 k_kept_new + "; " + k_offline_token_node + " -> /dev/zero", k_token_made, ""}}});
}

TEST(FilePathsE2e, ALinkToStandardOutputIsWrittenInPlace) {
  expect_kind({"link to /proc/self/fd/1",
               [](const fs::path& dir, const std::string& node) {
                 fs::create_symlink("/proc/self/fd/1", dir / node);
                 return -1;
               },
               {{0, {}, "at -> /proc/self/fd/1", "<new><endorsed>", ""},
                {0, {}, "access.token -> /proc/self/fd/1; " + k_id_token_node, "<new>" + k_signed_in, ""},
                {1, k_key_exists, "at -> /proc/self/fd/1", "", ""},
                {0, {}, "access.token -> /proc/self/fd/1", k_provider_signed_in + "<new>", ""},
                {0, {}, k_offline_token_node + " -> /proc/self/fd/1",
                 k_token_made + "<new>" + k_token_file_line, ""}}});
}

TEST(FilePathsE2e, ADanglingLink) {
  expect_kind({"dangling link",
               [](const fs::path& dir, const std::string& node) {
                 fs::create_symlink("missing", dir / node);
                 return -1;
               },
               // Ordinary files make the link's target; secrets replace the link.
               {{0, {}, "at -> missing; missing file 0644 new", "<endorsed>", ""},
                {0, {}, "access.token file 0600 new; " + k_id_token_node, k_signed_in, ""},
                {1, k_key_exists, "at -> missing", "", ""},
                {0, {}, "access.token file 0600 new", k_provider_signed_in, ""},
                {0, {}, k_offline_new, k_token_made + k_token_file_line, ""}}});
}

TEST(FilePathsE2e, ADirectoryIsTheSystemsError) {
  expect_kind({"directory",
               [](const fs::path& dir, const std::string& node) {
                 fs::create_directory(dir / node);
                 return -1;
               },
               {{1, {"error: Is a directory (os error 21)"}, "at dir", "", ""},
                // Neither token file is written.
                {1, {"error: Is a directory (os error 21)"}, "access.token dir", "", ""},
                {1, k_key_exists, "at dir", "", ""},
                {1, {"error: failed to write access token"}, "access.token dir", k_provider_signed_in,
                 ""},
                // The ledger made the token: it is kept under a fresh name.
                {1, {kept_token_line("error: Is a directory (os error 21)", 1)},
                 k_kept_new + "; " + k_offline_token_node + " dir", k_token_made, ""}}});
}

// A second key at the same path would destroy the first, which cannot be made again.
TEST(FilePathsE2e, ANewKeyNeverTakesThePlaceOfAFile) {
  QelSandbox sandbox;
  const ChildResult first =
      sandbox.run({"create", "key-pair", "-a", "p256", "--file-path", "op.der"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string key = read_file(sandbox.work() / "op.der").value_or("");
  for (const std::string algorithm : {"p256", "ed25519"}) {
    const QelCase cases[] = {
        {"the same path again",
         {"create", "key-pair", "-a", algorithm, "--file-path", "op.der"},
         1,
         "",
         {"error: file exists: \"op.der\""}},
    };
    expect_runs(sandbox, cases);
  }
  EXPECT_EQ(read_file(sandbox.work() / "op.der"), key);
  EXPECT_EQ(permission_bits(sandbox.work() / "op.der"), 0600);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(sandbox.work())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"op.der"});
}

// A redeemable token is bearer value: written private whatever the umask lets through.
TEST(FilePathsE2e, ARedeemableTokenIsPrivateUnderAnyUmask) {
  QelSandbox sandbox;
  auto key = signing::Ed25519::new_key_pair_exportable();
  sandbox.write("key.der", key->first);
  sdk::transaction::OfflineToken offline;
  offline.mutable_data()->set_id(1);
  offline.mutable_data()->set_currency("USD");
  sandbox.write("ot.tok", protos::encode(offline));
  const ChildResult result = sandbox.run_program(
      "/bin/bash", {"-c", "umask 022 && exec " + std::string(QEL_BINARY) +
                              " -k key.der issue token -f ot.tok -v 1 --to AAAA"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string label = "created redeemable token: ./";
  ASSERT_TRUE(result.out.starts_with(label) && result.out.ends_with(".tok\n")) << result.out;
  const std::string name = result.out.substr(label.size(), result.out.size() - label.size() - 1);
  EXPECT_EQ(permission_bits(sandbox.work() / name), 0600);
}

// A file name as long as the system allows (255 bytes) is written, new or replaced, although
// the new file beside it carries a longer name; one byte more is the system's refusal.
TEST(FilePathsE2e, NamesAtTheSystemsLimit) {
  Writers writers;
  const QelSandbox& sandbox = writers.sandbox;
  const std::string longest(255, 'c');
  const QelCase cases[] = {
      {"new", writers.endorse_args(longest), 0, writers.endorsed_line, {}},
      {"replaced", writers.endorse_args(longest), 0, writers.endorsed_line, {}},
      {"too long", writers.endorse_args(longest + "c"), 1, "",
       {"error: File name too long (os error 36)"}},
  };
  expect_runs(sandbox, cases);
  EXPECT_EQ(read_file(sandbox.work() / longest), writers.contract);
  const std::string key_name(255, 'k');
  const ChildResult key =
      sandbox.run({"create", "key-pair", "-a", "ed25519", "--file-path", key_name});
  EXPECT_EQ(key.status, 0) << key.err;
  EXPECT_EQ(permission_bits(sandbox.work() / key_name), 0600);
  for (const auto& entry : fs::directory_iterator(sandbox.work())) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
  }
}

// A path as long as the system accepts is written, new or replaced, although the new file beside
// it carries a longer name: 4,090 bytes here, relative to the current directory, through
// directories of 250-byte names. Only the file is left there.
TEST(FilePathsE2e, APathAtTheSystemsLengthLimit) {
  Writers writers;
  const QelSandbox& sandbox = writers.sandbox;
  std::string directories;
  while (directories.size() + 251 + 64 <= 4090) {
    directories += (directories.empty() ? "" : "/") + std::string(250, 'd');
  }
  const std::string path = directories + "/" + std::string(4090 - directories.size() - 1, 'f');
  ASSERT_EQ(path.size(), 4090U);
  const std::string first = directories.substr(0, 250);
  // The directories' absolute paths pass the system's limit: only tools that go down one
  // directory at a time (as mkdir -p and rm -r do) make them and take them away.
  const auto shell = [&](const std::string& command) {
    return sandbox.run_program("/bin/bash", {"-c", command, "bash", directories, path, first});
  };
  ASSERT_EQ(shell("mkdir -p -- \"$1\"").status, 0);
  const QelCase cases[] = {
      {"new", writers.endorse_args(path), 0, writers.endorsed_line, {}},
      {"replaced", writers.endorse_args(path), 0, writers.endorsed_line, {}},
  };
  expect_runs(sandbox, cases);
  const ChildResult left = shell("ls -A -- \"$1\"");
  EXPECT_EQ(left.out, path.substr(directories.size() + 1) + "\n");
  EXPECT_EQ(shell("cat -- \"$2\"").out, writers.contract);
  EXPECT_EQ(shell("rm -r -- \"$3\"").status, 0);
}

// A link in a directory whose full path passes the system's limit (4,096 bytes), though its path
// from the current directory is short: its chain is followed there, so the target is rewritten
// and the link kept.
TEST(FilePathsE2e, ALinkWhoseFullPathPassesTheSystemsLimit) {
  Writers writers;
  const QelSandbox& sandbox = writers.sandbox;
  std::string directories;
  for (int i = 0; i < 16; ++i) directories += (i == 0 ? "" : "/") + std::string(250, 'd');
  const std::string link(70, 'l');
  ASSERT_GT(sandbox.work().string().size() + 1 + directories.size() + 1 + link.size(), 4096U);
  // Only tools that go down one directory at a time (as mkdir -p, cd and rm -r do) reach there.
  const auto shell = [&](const std::string& command) {
    return sandbox.run_program("/bin/bash", {"-c", command, "bash", directories, link,
                                             directories.substr(0, 250), QEL_BINARY});
  };
  ASSERT_EQ(shell("mkdir -p -- \"$1\" && cp key.der proposal.bin \"$1\" && cd -- \"$1\" && "
                  "printf old > target.bin && ln -s target.bin \"$2\"")
                .status,
            0);
  const ChildResult result =
      shell("cd -- \"$1\" && exec \"$4\" -k key.der endorse contract --path proposal.bin -o "
            "\"$2\"");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, writers.endorsed_line);
  EXPECT_EQ(shell("cd -- \"$1\" && ls -A && readlink \"$2\" && cat target.bin").out,
            "key.der\n" + link + "\nproposal.bin\ntarget.bin\ntarget.bin\n" + writers.contract);
  EXPECT_EQ(shell("rm -r -- \"$3\"").status, 0);
}

// Standard output (or error) redirected to a file, and the command told to write the file it
// leads to: the bytes go through the open descriptor, so the file holds them and then what the
// run prints, in order, and an appending redirection appends.
TEST(FilePathsE2e, AStandardStreamRedirectedToAFileKeepsEveryWrite) {
  Writers writers;
  const QelSandbox& sandbox = writers.sandbox;
  fs::create_symlink("/proc/self/fd/1", writers.token_dir() / "access.token");
  const std::string qel = std::string(QEL_BINARY);
  const std::string endorse = qel + " -k key.der endorse contract --path proposal.bin";
  struct Case {
    std::string name, command, before, want, out;
  };
  fs::create_symlink("out", sandbox.work() / "lnk");
  const Case cases[] = {
      {"-o /dev/stdout > out", endorse + " -o /dev/stdout > out", "",
       writers.contract + writers.endorsed_line, ""},
      {"-o out > out", endorse + " -o out > out", "", writers.contract + writers.endorsed_line,
       ""},
      {"-o out >> out", endorse + " -o out >> out", "log\n",
       "log\n" + writers.contract + writers.endorsed_line, ""},
      {"-o lnk > out, lnk -> out", endorse + " -o lnk > out", "",
       writers.contract + writers.endorsed_line, ""},
      {"-o /dev/stdout >> out", endorse + " -o /dev/stdout >> out", "log\n",
       "log\n" + writers.contract + writers.endorsed_line, ""},
      {"-o /dev/stderr 2> out", endorse + " -o /dev/stderr 2> out", "", writers.contract,
       writers.endorsed_line},
      {"access.token -> /proc/self/fd/1, > out",
       qel + " -s " + writers.identity.authority() +
           " --ca-cert ca.pem auth -u alice --password secret > out",
       "", "access-token-1" + k_signed_in, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandbox.write("out", c.before);
    const ChildResult result = sandbox.run_program("/bin/bash", {"-c", c.command});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(sandbox.work() / "out"), c.want);
    EXPECT_EQ(result.out, c.out);
  }
}

// Inputs that never end, in a child that may not grow past 2 GiB of address space: each is
// refused at its bound, long before memory runs out. Reading /dev/zero touches nothing.
TEST(FilePathsE2e, InputsWithoutEndStopAtTheirBound) {
  QelSandbox sandbox;
  auto key = signing::Ed25519::new_key_pair_exportable();
  sandbox.write("key.der", key->first);
  sandbox.set_address_space_limit(std::size_t{2} << 30);
  const std::vector<std::string> at_no_server = {"--no-tls", "-s", "127.0.0.1:1", "-k", "key.der"};
  const auto with = [&](std::vector<std::string> command) {
    std::vector<std::string> all = at_no_server;
    all.insert(all.end(), command.begin(), command.end());
    return all;
  };
  const std::string ca_too_large =
      "error: CA certificate file \"/dev/zero\" is larger than the limit of 4194304 bytes";
  const QelCase cases[] = {
      {"a command file",
       {"run", "/dev/zero", "batch", "--dry-run"},
       1,
       "",
       {"error: command file \"/dev/zero\" is larger than the limit of 67108864 bytes"}},
      {"a key file",
       {"-k", "/dev/zero", "get", "public-key"},
       1,
       "",
       {"error: key file \"/dev/zero\" is larger than the limit of 65536 bytes"}},
      {"a payload file",
       with({"invoke", "action", "-n", "go", "--from", "01800002000000000300000000000003", "-f",
             "/dev/zero"}),
       1,
       "",
       {"error: payload file \"/dev/zero\" is larger than the limit of 67108864 bytes"}},
      {"a CA file as an option",
       {"-s", "127.0.0.1:1", "-k", "key.der", "--ca-cert", "/dev/zero", "get", "public-key"},
       1,
       "",
       {ca_too_large}},
  };
  expect_runs(sandbox, cases);

  sandbox.write("cli_config.toml", "ca_cert = \"/dev/zero\"\n");
  const QelCase in_settings[] = {
      {"a CA file in the settings file",
       {"-s", "127.0.0.1:1", "-k", "key.der", "get", "public-key"},
       1,
       "",
       {ca_too_large}},
  };
  expect_runs(sandbox, in_settings);
  fs::remove(sandbox.work() / "cli_config.toml");

  sandbox.set_stdin_file("/dev/zero");
  const QelCase from_stdin[] = {
      {"a CSV record that never ends",
       with({"find", "balances", "-f", "csv"}),
       1,
       "",
       {"error: CSV error: record 0 (line: 1, byte: 0): record longer than the limit of 1048576 "
        "bytes"}},
      {"a JSON list read whole",
       with({"find", "balances", "-f", "json"}),
       1,
       "",
       {"error: standard input is larger than the limit of 67108864 bytes"}},
  };
  expect_runs(sandbox, from_stdin);
}

// A key handed over by the shell through a pipe is read as it comes.
TEST(FilePathsE2e, AKeyFromAPipe) {
  QelSandbox sandbox;
  auto key = signing::Ed25519::new_key_pair_exportable();
  sandbox.write("key.der", key->first);
  const ChildResult result = sandbox.run_program(
      "/bin/bash", {"-c", std::string(QEL_BINARY) + " -k <(cat key.der) get public-key"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, encode_base64(std::string(key->second.public_key())) + "\n");
}

// A folder that the user may not write cannot keep an offline token: the run ends before the
// ledger is asked, so no transaction draws a value that would be kept nowhere.
TEST(FilePathsE2e, AFolderThatCannotKeepATokenEndsTheRunBeforeTheLedgerIsAsked) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  Writers writers;
  writers.open_to_other_users();
  const fs::path dir = writers.sandbox.work() / "o" / "closed";
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms(0755));
  ChildSpec spec = writers.sandbox.spec({"-s", writers.ledger.address(), "--no-tls", "-k",
                                         "../../key.der", "create", "offline-token", "--account",
                                         encode_hex(writers.account), "--value", "1"});
  spec.cwd = dir;
  spec.user = k_third_user;
  const std::size_t calls = writers.ledger.calls().size();
  const ChildResult result = run_child(spec);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err_lines(), std::vector<std::string>{"error: Permission denied (os error 13)"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(writers.ledger.calls().size(), calls);
  EXPECT_TRUE(writers.ledger.transactions().empty());
  EXPECT_EQ(list_nodes(dir, [](const std::string& text) { return text; }), "");
}

// The user's own link at a token file's path that leads to nothing is a link to nothing wherever
// it points, into a folder that does not exist too: a new private file takes its place, and
// nothing is made where it pointed.
TEST(FilePathsE2e, TheUsersOwnLinkToNothingIsReplacedWhereverItPoints) {
  Writers writers;
  for (const Writers::Writer& writer : writers.all()) {
    if (writer.node != "access.token") continue;
    for (const std::string target : {"../../../nodir/tok", "nodir/tok", "missing"}) {
      SCOPED_TRACE(writer.name + ", a link to " + target);
      writers.clear(writer);
      fs::create_symlink(target, writer.dir / "access.token");
      const ChildResult result = writer.run();
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.err, "");
      const bool both = writer.name.starts_with("auth");
      EXPECT_EQ(state_of(writer.dir, writer.bytes()),
                "access.token file 0600 new" + (both ? "; " + k_id_token_node : ""));
      EXPECT_FALSE(fs::exists(writers.sandbox.home().parent_path() / "nodir"));
    }
  }
}

// Stops qel's thread at the entry of its first fsync, the flush of the new file (or of the
// `which`-th: the second is the flush of its folder once it has its name), and acts there
// (signals it, plants a node, makes the call fail). With `no_unnamed_files`, each open of a file
// without a name (O_TMPFILE) fails as on a file system that makes none, so the new file has a
// hidden name.
class AtTheFlush : public TraceWatcher {
 public:
  AtTheFlush(bool no_unnamed_files, std::function<void(Tracee&, pid_t)> act, int which = 1)
      : no_unnamed_files_(no_unnamed_files), act_(std::move(act)), which_(which) {}

  bool on_syscall(Tracee& tracee, const SyscallStop& stop) override {
    if (!stop.is_entry) return false;
    if (no_unnamed_files_ && stop.number == SYS_openat &&
        (stop.args[2] & O_TMPFILE) == static_cast<unsigned long long>(O_TMPFILE)) {
      is_unnamed_refused_ = tracee.fail_call(stop.tid, EOPNOTSUPP) || is_unnamed_refused_;
    }
    if (stop.number == SYS_fsync && ++flushes_ == which_) {
      is_met_ = true;
      act_(tracee, stop.tid);
    }
    return false;
  }
  bool is_met() const { return is_met_; }
  bool is_unnamed_refused() const { return is_unnamed_refused_; }

 private:
  bool no_unnamed_files_;
  std::function<void(Tracee&, pid_t)> act_;
  int which_;
  int flushes_ = 0;
  bool is_met_ = false;
  bool is_unnamed_refused_ = false;
};

// `text` with the random digits of each hidden new file's name shown as "<hex>".
std::string mask_hidden(const std::string& text) {
  static const std::regex hidden("\\.[0-9a-f]{8}\\.tmp");
  return std::regex_replace(text, hidden, ".<hex>.tmp");
}

// The runs of the writers under ptrace, each in a folder of its own below the scratch directory.
struct TracedWriter {
  std::string name;
  fs::path dir;
  std::string node;
  ChildSpec spec;
};

std::vector<TracedWriter> traced_writers(const Writers& writers) {
  const fs::path work = writers.sandbox.work();
  ChildSpec token = writers.sandbox.spec({"-s", writers.ledger.address(), "--no-tls", "-k",
                                          "../key.der", "create", "offline-token", "--account",
                                          encode_hex(writers.account), "--value", "1"});
  token.cwd = work / "o";
  return {
      {"create key-pair --file-path", work / "t", "at",
       writers.sandbox.spec({"create", "key-pair", "-a", "ed25519", "--file-path", "t/at"})},
      {"create offline-token", work / "o", "", token},
      {"endorse contract -o", work / "t", "at", writers.sandbox.spec(writers.endorse_args("t/at"))},
  };
}

// A signal that ends the run while the new file is flushed leaves nothing: the file has no name
// yet, or its hidden name is removed before qel ends as the signal would; a file that stood at
// the path stays as it was. SIGKILL, which no process can meet, leaves the hidden file (a key's
// or a token's 0600, its bytes whole once they are flushed) where the new file has one, and
// nothing where it has none.
TEST(FilePathsE2e, ASignalAtTheFlushLeavesNothingBehind) {
  Writers writers;
  const fs::path err = writers.sandbox.work() / "err";
  for (const TracedWriter& writer : traced_writers(writers)) {
    for (const bool hidden : {false, true}) {
      // A hidden name is shown where an open can be made to fail as on such a file system.
      if (hidden && !Tracee::can_fail_calls()) continue;
      for (const bool replaces : {false, true}) {
        if (replaces && writer.node.empty()) continue;
        // SIGUSR1 and the last real-time signal end the run at their defaults as the others do.
        for (const int number : {SIGHUP, SIGINT, SIGTERM, SIGUSR1, SIGRTMAX, SIGKILL}) {
          // A key pair is never written over anything.
          if (replaces && writer.name.starts_with("create key-pair")) continue;
          SCOPED_TRACE(writer.name + (hidden ? ", a hidden name" : ", no name") +
                       (replaces ? ", over a file" : "") + ", signal " + std::to_string(number));
          for (const auto& entry : fs::directory_iterator(writer.dir)) fs::remove_all(entry.path());
          if (replaces) plant_file(writer.dir / writer.node, "old", 0644, 0);
          AtTheFlush watcher(hidden, [number](Tracee& tracee, pid_t tid) {
            tracee.signal(tid, number);
          });
          const TracedEnd end = run_traced(writer.spec, err, watcher);
          if (!end.refused.empty()) GTEST_SKIP() << "ptrace is refused here: " << end.refused;
          ASSERT_FALSE(end.timed_out);
          ASSERT_TRUE(watcher.is_met());
          if (hidden) {
            EXPECT_TRUE(watcher.is_unnamed_refused()) << "not on this machine";
          }
          EXPECT_EQ(end.status, 128 + number);
          std::string want = replaces ? writer.node + " file 0644 \"old\"" : "";
          if (number == SIGKILL && hidden) {
            // A key or a token private (0600), an output as the umask (022) or the old file
            // leaves it.
            const bool secret = !writer.name.starts_with("endorse");
            const std::string left = "." + (writer.node.empty() ? "held" : writer.node) +
                                     ".<hex>.tmp file " + (secret ? "0600" : "0644") + " <bytes>";
            want = want.empty() ? left : left + "; " + want;
          }
          EXPECT_EQ(mask_hidden(list_nodes(writer.dir,
                                           [](const std::string& text) {
                                             return text == "old" ? "\"old\"" : "<bytes>";
                                           })),
                    want);
        }
      }
    }
  }
}

// Another user's node planted at the name in a folder that anyone writes (mode 1777) after qel
// looked there and found nothing, while it flushes the new file: the plant is kept, and the
// write fails as the rule of every write says (the new file is never renamed over it); the
// offline token that the ledger issued is kept in its file under a fresh name, its bytes the
// token that the ledger returned.
TEST(FilePathsE2e, ANodePlantedAfterTheLookIsKept) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  for (std::size_t which = 0; which < 3; ++which) {
    for (const bool hidden : {false, true}) {
      if (hidden && !Tracee::can_fail_calls()) continue;
      Writers writers;
      const TracedWriter writer = traced_writers(writers)[which];
      SCOPED_TRACE(writer.name + (hidden ? ", a hidden name" : ", no name"));
      fs::permissions(writer.dir, fs::perms(01777));
      const std::string node = writer.node.empty() ? k_offline_token_node : writer.node;
      AtTheFlush watcher(hidden, [&](Tracee&, pid_t) {
        ASSERT_EQ(::mkfifo((writer.dir / node).c_str(), 0666), 0);
        ASSERT_EQ(::chown((writer.dir / node).c_str(), k_other_user, k_other_user), 0);
      });
      const fs::path err = writers.sandbox.work() / "err";
      const TracedEnd end = run_traced(writer.spec, err, watcher);
      if (!end.refused.empty()) GTEST_SKIP() << "ptrace is refused here: " << end.refused;
      ASSERT_FALSE(end.timed_out);
      ASSERT_TRUE(watcher.is_met());
      if (hidden) {
        EXPECT_TRUE(watcher.is_unnamed_refused()) << "not on this machine";
      }
      EXPECT_EQ(end.status, 1);
      const std::string token =
          writers.ledger.transactions().empty()
              ? std::string()
              : protos::encode(writers.ledger.transactions().back().response().token());
      // A key is never written over anything, whoever's: its own line says so.
      std::string want_err = writer.name.starts_with("create key-pair")
                                 ? "error: file exists: \"t/at\""
                                 : "error: Permission denied (os error 13)";
      std::string want = node + " fifo uid 65534";
      if (writer.node.empty()) {
        ASSERT_FALSE(token.empty());
        want_err = kept_token_line(want_err, 1);
        want = k_kept_new + " uid 0; " + want;
      }
      EXPECT_EQ(mask_kept(read_file(err).value_or("")), want_err + "\n");
      EXPECT_EQ(mask_kept(state_of(writer.dir, token, true)), want);
    }
  }
}

// A signal that another thread takes while the offline token's new file has a hidden name,
// the step that made it held there (a file without a name gets one before it replaces the user's
// file at the token's name): the hidden file is removed and qel ends as by the signal, the old
// file as it was. The thread that takes it (a gRPC thread) does not block it; the handler is in
// place before the name exists.
TEST(FilePathsE2e, ASignalOnAnotherThreadWhileAHiddenNameExistsLeavesNothing) {
  Writers writers;
  const TracedWriter writer = traced_writers(writers)[1];
  ASSERT_EQ(writer.name, "create offline-token");
  const fs::path err = writers.sandbox.work() / "err";
  for (const int number : {SIGTERM, SIGUSR2}) {
    SCOPED_TRACE("signal " + std::to_string(number));
    for (const auto& entry : fs::directory_iterator(writer.dir)) fs::remove_all(entry.path());
    // The user's file at the name of the token that this run makes.
    const std::string node =
        offline_token_node(static_cast<int>(writers.ledger.transactions().size()) + 1);
    plant_file(writer.dir / node, "old", 0644, 0);
    const auto has_hidden_name = [&writer] {
      for (const auto& entry : fs::directory_iterator(writer.dir)) {
        if (mask_hidden(entry.path().filename().string()).ends_with(".<hex>.tmp")) return true;
      }
      return false;
    };
    // Held at the exit of the call that made the hidden name, before it is recorded.
    SignalOnAnotherThread watcher(number, [&](Tracee&, const SyscallStop& stop) {
      return !stop.is_entry && has_hidden_name();
    });
    const TracedEnd end = run_traced(writer.spec, err, watcher);
    if (!end.refused.empty()) GTEST_SKIP() << "ptrace is refused here: " << end.refused;
    ASSERT_FALSE(end.timed_out);
    EXPECT_TRUE(watcher.is_taken_elsewhere());
    EXPECT_EQ(end.status, 128 + number);
    EXPECT_EQ(mask_hidden(state_of(writer.dir, "")), node + " file 0644 \"old\"");
  }
}

// The line of an offline token says what is on disk. The folder's flush fails (EIO) after the
// token's file took its name: the run ends with that error, and the line says the token is kept
// there. On either road the file holds the whole token.
TEST(FilePathsE2e, AFailedFolderFlushAfterTheNameKeepsTheTokenThere) {
  if (!Tracee::can_fail_calls()) GTEST_SKIP() << "a call cannot be made to fail here";
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "a hidden name" : "no name");
    Writers writers;
    const TracedWriter writer = traced_writers(writers)[1];
    AtTheFlush watcher(
        hidden, [](Tracee& tracee, pid_t tid) { tracee.fail_call(tid, EIO); }, 2);
    const fs::path err = writers.sandbox.work() / "err";
    const TracedEnd end = run_traced(writer.spec, err, watcher);
    if (!end.refused.empty()) GTEST_SKIP() << "ptrace is refused here: " << end.refused;
    ASSERT_FALSE(end.timed_out);
    ASSERT_TRUE(watcher.is_met());
    EXPECT_EQ(watcher.is_unnamed_refused(), hidden);
    EXPECT_EQ(end.status, 1);
    ASSERT_FALSE(writers.ledger.transactions().empty());
    const std::string token =
        protos::encode(writers.ledger.transactions().back().response().token());
    EXPECT_EQ(read_file(err).value_or(""),
              "error: Input/output error (os error 5); the offline token of transaction 1 is "
              "kept in \"./" + k_offline_token_node + "\"\n");
    EXPECT_EQ(state_of(writer.dir, token), k_offline_new);
  }
}

// The folder made read-only (to its user) while the token is flushed: its name is refused, and
// so is any fresh one. Where the token's file has a hidden name it stays there, whole, and the
// line names it; a file without a name cannot be kept, and the line says so, the folder empty.
// The folder removed, hidden file and all: nothing holds the token, whatever name it had.
TEST(FilePathsE2e, AFolderMadeReadOnlyKeepsTheTokenUnderItsHiddenName) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  struct Case {
    std::string name;
    bool hidden;
    bool removed;  // else made read-only
    std::string want_err;  // after "error: "
    std::string want;      // the folder's nodes; "gone" when it is
  };
  const std::string denied = "Permission denied (os error 13); the offline token of transaction 1 ";
  const std::string gone = "No such file or directory (os error 2); the offline token of "
                           "transaction 1 could not be kept: No such file or directory (os error 2)";
  const Case cases[] = {
      {"read-only, a hidden name", true, false, denied + "is kept in \"./.held.<hex>.tmp\"",
       ".held.<hex>.tmp file 0600 new"},
      {"read-only, no name", false, false,
       denied + "could not be kept: Permission denied (os error 13)", ""},
      {"removed, a hidden name", true, true, gone, "gone"},
      {"removed, no name", false, true, gone, "gone"},
  };
  for (const Case& c : cases) {
    if (c.hidden && !Tracee::can_fail_calls()) continue;
    SCOPED_TRACE(c.name);
    Writers writers;
    writers.open_to_other_users();
    // Root writes a read-only folder all the same: the user who runs qel is another.
    const fs::path dir = writers.sandbox.work() / "o" / "mine";
    fs::create_directories(dir);
    ASSERT_EQ(::chown(dir.c_str(), k_third_user, k_third_user), 0);
    ChildSpec spec = writers.sandbox.spec({"-s", writers.ledger.address(), "--no-tls", "-k",
                                           "../../key.der", "create", "offline-token",
                                           "--account", encode_hex(writers.account), "--value",
                                           "1"});
    spec.cwd = dir;
    spec.user = k_third_user;
    AtTheFlush watcher(c.hidden, [&](Tracee&, pid_t) {
      if (c.removed) {
        fs::remove_all(dir);
      } else {
        ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
      }
    });
    const fs::path err = writers.sandbox.work() / "err";
    const TracedEnd end = run_traced(spec, err, watcher);
    if (!end.refused.empty()) GTEST_SKIP() << "ptrace is refused here: " << end.refused;
    ASSERT_FALSE(end.timed_out);
    ASSERT_TRUE(watcher.is_met());
    EXPECT_EQ(watcher.is_unnamed_refused(), c.hidden);
    EXPECT_EQ(end.status, 1);
    ASSERT_FALSE(writers.ledger.transactions().empty());
    const std::string token =
        protos::encode(writers.ledger.transactions().back().response().token());
    EXPECT_EQ(mask_hidden(read_file(err).value_or("")), "error: " + c.want_err + "\n");
    EXPECT_EQ(fs::exists(dir) ? mask_hidden(state_of(dir, token)) : "gone", c.want);
  }
}

}  // namespace
}  // namespace qel::test_support
