// cli_config.toml names the server that gets the user's bearer token, and the signing key: it is
// read only when it is the user's own (or root's) and nobody else may write it. Runs as root
// acting as other users; each refusal is checked by its exit status, its whole error line, and
// a listener at the address the file names that got no connection.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "signing/src/ed25519.h"
#include "tests/e2e/qel_run.h"
#include "tests/e2e/traced_run.h"
#include "tests/ledger/test_ledger.h"
#include "tests/support/access_acl.h"
#include "tests/support/counting_listener.h"
#include "tests/support/database_users.h"
#include "tests/support/other_users.h"

namespace qel::test_support {
namespace {

namespace fs = std::filesystem;

// A file `owner` owns at `at`, holding `text`, with `mode` and the group `group`.
void place_file(const fs::path& at, const std::string& text, mode_t mode, uid_t owner,
                gid_t group) {
  fs::remove(at);
  std::ofstream(at) << text;
  EXPECT_EQ(::chown(at.c_str(), owner, group), 0);
  EXPECT_EQ(::chmod(at.c_str(), mode), 0);
}

// A symbolic link that `owner` owns at `at`, to `target`.
void place_link(const std::string& target, const fs::path& at, uid_t owner) {
  fs::remove(at);
  fs::create_symlink(target, at);
  EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0);
}

// `place_file` with the access ACL `acl` (setfacl's form), which sets the mode; false, with the
// test skipped, where the file system keeps no ACLs.
bool place_file_with_acl(const fs::path& at, const std::string& text, uid_t owner, gid_t group,
                         const std::string& acl) {
  place_file(at, text, 0600, owner, group);
  const int error = set_access_acl(at, acl);
  if (error == ENOTSUP) return false;
  EXPECT_EQ(error, 0) << std::strerror(error);
  return true;
}

// The scene of every run: qel runs in `work` (a folder anyone writes, with the sticky bit, as
// /tmp), with a signing key anyone reads and, for the user, a bearer token in the user's HOME;
// `elsewhere` stands for the server that QEL_APP names.
class SettingsScene {
 public:
  SettingsScene() {
    fs::permissions(sandbox.work().parent_path(), fs::perms(0755));
    fs::permissions(sandbox.work(), fs::perms(01777));
    key_ = (sandbox.work().parent_path() / "key.der").string();
    std::ofstream(key_) << signing::Ed25519::new_key_pair_exportable().value().first;
    fs::permissions(key_, fs::perms(0644));
    const fs::path config = sandbox.home() / ".config" / "qel";
    fs::create_directories(config);
    std::ofstream(config / "access.token") << "the user's token";
    for (const fs::path& node : {sandbox.home(), sandbox.home() / ".config", config,
                                 config / "access.token"}) {
      EXPECT_EQ(::chown(node.c_str(), k_third_user, k_third_user), 0);
    }
    fs::permissions(config / "access.token", fs::perms(0600));
    sandbox.set_env("QEL_APP", elsewhere.address());
  }

  // Makes HOME and the bearer token's folder `user`'s, as they are the user's at the start.
  void give_home_to(uid_t user) const {
    const fs::path config = sandbox.home() / ".config" / "qel";
    for (const fs::path& node : {sandbox.home(), sandbox.home() / ".config", config}) {
      EXPECT_EQ(::chown(node.c_str(), user, user), 0);
    }
  }

  // `qel get block-height` over plain gRPC as `user` (root when 0).
  ChildSpec spec(uid_t user) const {
    ChildSpec spec = sandbox.spec({"--no-tls", "-k", key_, "get", "block-height"});
    if (user != 0) spec.user = user;
    return spec;
  }
  ChildResult run(uid_t user) const { return run_child(spec(user)); }

  QelSandbox sandbox;
  CountingListener elsewhere;

 private:
  std::string key_;
};

std::string runner_name(uid_t user) { return user == 0 ? "root runs" : "the user runs"; }

// Another user's file in a folder anyone writes would choose the server for root and for every
// user who runs qel there; the user's own file that others may write, likewise. Each run ends
// before anything is sent, with one line that names the file and says why, and neither the
// server the file names nor the one QEL_APP names gets a connection.
TEST(SettingsFilesE2e, AFileThatIsNotTheUsersOwnIsNotRead) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  SettingsScene scene;
  const fs::path file = scene.sandbox.work() / "cli_config.toml";
  CountingListener named;
  const std::string text = "addr = \"" + named.address() + "\"\n";
  struct Case {
    std::string name;
    std::function<void()> plant;
    uid_t runner;
    std::string line;
  };
  const std::string others =
      "error: cli_config.toml is owned by another user (uid 65534): not read";
  const auto others_file = [&] { place_file(file, text, 0644, k_other_user, k_other_user); };
  const Case cases[] = {
      {"another user's file", others_file, 0, others},
      {"another user's file", others_file, k_third_user, others},
      {"another user's FIFO", [&] {
         fs::remove(file);
         ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
         ASSERT_EQ(::chown(file.c_str(), k_other_user, k_other_user), 0);
       }, k_third_user, others},
      {"the user's own file that anyone may write",
       [&] { place_file(file, text, 0666, k_third_user, k_third_user); }, k_third_user,
       "error: cli_config.toml may be written by other users (mode 0666): not read"},
      {"the user's own file that a group of others may write",
       [&] { place_file(file, text, 0664, k_third_user, k_other_user); }, k_third_user,
       "error: cli_config.toml may be written by its group (gid 65534, mode 0664): not read"},
      {"another user's link to the user's own file", [&] {
         place_file(scene.sandbox.work() / "mine.toml", text, 0644, k_third_user, k_third_user);
         place_link("mine.toml", file, k_other_user);
       }, k_third_user,
       "error: cli_config.toml is a link owned by another user (uid 65534): not read"},
      {"the user's own link to another user's file", [&] {
         place_file(scene.sandbox.work() / "theirs.toml", text, 0644, k_other_user, k_other_user);
         place_link("theirs.toml", file, k_third_user);
       }, k_third_user, others},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ", " + runner_name(c.runner));
    c.plant();
    const ChildResult result = scene.run(c.runner);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(named.connections(), 0);
    EXPECT_EQ(scene.elsewhere.connections(), 0);
  }
}

// Whoever the kernel lets write the file counts: the users whose primary group is the file's
// group (none of them listed as its members), and every entry of its ACL. The user's own file,
// or root's, that one of them may write is refused as another user's is.
TEST(SettingsFilesE2e, AFileOthersMayWriteThroughItsGroupOrItsAclIsNotRead) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  const auto sharing = user_sharing_primary_group();
  if (!sharing) GTEST_SKIP() << "the user database holds no user whose primary group is shared";
  SettingsScene scene;
  const fs::path file = scene.sandbox.work() / "cli_config.toml";
  CountingListener named;
  const std::string text = "addr = \"" + named.address() + "\"\n";
  struct Case {
    std::string name;
    std::function<bool()> plant;  // false: the file system keeps no ACLs
    uid_t runner;
    std::string line;
  };
  const Case cases[] = {
      {"the user's own file under a group that is another user's primary group too", [&] {
         place_file(file, text, 0664, sharing->uid, sharing->gid);
         return true;
       }, sharing->uid,
       "error: cli_config.toml may be written by its group (gid " + std::to_string(sharing->gid) +
           ", mode 0664): not read"},
      {"the user's own file with an ACL entry that lets another user write", [&] {
         return place_file_with_acl(file, text, k_third_user, k_third_user,
                                    "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--");
       }, k_third_user,
       "error: cli_config.toml may be written by another user through its ACL (uid 65534): not "
       "read"},
      {"root's file with an ACL entry that lets a group write", [&] {
         return place_file_with_acl(file, text, 0, 0, "u::rw-,g::r--,g:65534:rw-,m::rw-,o::r--");
       }, 0,
       "error: cli_config.toml may be written by a group through its ACL (gid 65534): not read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ", " + runner_name(c.runner));
    if (!c.plant()) GTEST_SKIP() << "the scratch directory's file system keeps no ACLs";
    const ChildResult result = scene.run(c.runner);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err_lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(named.connections(), 0);
    EXPECT_EQ(scene.elsewhere.connections(), 0);
  }
}

// The user's own file and root's are read, through the user's own link too, where the folder
// lets anyone write: the run asks the server the file names, and not the one QEL_APP names.
TEST(SettingsFilesE2e, TheUsersOwnFileAndRootsAreRead) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  SettingsScene scene;
  TestLedger ledger;
  const fs::path file = scene.sandbox.work() / "cli_config.toml";
  const std::string text = "addr = \"" + ledger.address() + "\"\n";
  struct Case {
    std::string name;
    std::function<void()> plant;
    uid_t runner;
  };
  std::vector<Case> cases = {
      {"the user's own file", [&] { place_file(file, text, 0644, k_third_user, k_third_user); },
       k_third_user},
      {"root's file", [&] { place_file(file, text, 0644, 0, 0); }, k_third_user},
      {"root's file", [&] { place_file(file, text, 0644, 0, 0); }, 0},
      {"the user's own link to the user's own file", [&] {
         place_file(scene.sandbox.work() / "mine.toml", text, 0644, k_third_user, k_third_user);
         place_link("mine.toml", file, k_third_user);
       }, k_third_user},
  };
  // A umask of 002 under a group of the user's own makes the file 0664.
  if (const auto alone = user_with_private_group()) {
    cases.push_back({"the user's own file that the user's own group may write",
                     [&, alone] { place_file(file, text, 0664, alone->uid, alone->gid); },
                     alone->uid});
  } else {
    std::cerr << "skipped, the user database holds no user with a group of their own\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ", " + runner_name(c.runner));
    c.plant();
    const ChildResult result = scene.run(c.runner);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_FALSE(result.out.empty());
    EXPECT_EQ(scene.elsewhere.connections(), 0);
  }
}

// The bearer token of the user's HOME is sent only from the user's own file (or root's) that
// nobody else may write, as the kernel judges it (through the file's group and its ACL too); any
// other goes unsent, silently, as a missing one. Each user runs with a HOME of their own.
TEST(SettingsFilesE2e, ATokenFileThatIsNotTheUsersOwnIsNotSent) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  SettingsScene scene;
  TestLedger ledger;
  // Root's, so that every user's run reads it.
  place_file(scene.sandbox.work() / "cli_config.toml", "addr = \"" + ledger.address() + "\"\n",
             0644, 0, 0);
  const fs::path token = scene.sandbox.home() / ".config" / "qel" / "access.token";
  struct Case {
    std::string name;
    uid_t runner;
    uid_t owner;
    gid_t group;
    mode_t mode;
    std::string acl;  // setfacl's form, which sets the mode; "" for none
    bool is_sent;
  };
  std::vector<Case> cases = {
      {"the user's own file", k_third_user, k_third_user, k_third_user, 0600, "", true},
      {"root's file", k_third_user, 0, 0, 0644, "", true},
      {"another user's file", k_third_user, k_other_user, k_other_user, 0644, "", false},
      {"the user's own file that anyone may write", k_third_user, k_third_user, k_third_user,
       0606, "", false},
      {"root's file with an ACL entry that lets another user write", k_third_user, 0, 0, 0644,
       "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--", false},
  };
  if (const auto sharing = user_sharing_primary_group()) {
    cases.push_back({"the user's own file under a group that is another user's primary group too",
                     sharing->uid, sharing->uid, sharing->gid, 0660, "", false});
  } else {
    std::cerr << "skipped, the user database holds no user whose primary group is shared\n";
  }
  if (const auto alone = user_with_private_group()) {
    cases.push_back({"the user's own file that the user's own group may write", alone->uid,
                     alone->uid, alone->gid, 0660, "", true});
  } else {
    std::cerr << "skipped, the user database holds no user with a group of their own\n";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ", uid " + std::to_string(c.runner) + " runs");
    scene.give_home_to(c.runner);
    if (c.acl.empty()) {
      place_file(token, "the user's token", c.mode, c.owner, c.group);
    } else if (!place_file_with_acl(token, "the user's token", c.owner, c.group, c.acl)) {
      std::cerr << "skipped, the scratch directory's file system keeps no ACLs: " << c.name << "\n";
      continue;
    }
    const std::size_t before = ledger.calls().size();
    const ChildResult result = scene.run(c.runner);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const auto calls = ledger.calls();
    ASSERT_GT(calls.size(), before);
    const auto sent = calls.back().metadata.find("authorization");
    EXPECT_EQ(sent != calls.back().metadata.end(), c.is_sent);
    if (c.is_sent && sent != calls.back().metadata.end()) {
      EXPECT_EQ(sent->second, "Bearer the user's token");
    }
  }
}

// Whether the system call a thread entered at `stop` names the path `name` (the open, the
// status and the link calls of a path, with or without a directory).
bool names_path(const Tracee& tracee, const SyscallStop& stop, const std::string& name) {
  int at = -1;
  switch (stop.number) {
    case SYS_openat:
    case SYS_newfstatat:
    case SYS_statx:
    case SYS_readlinkat:
    case SYS_faccessat:
      at = 1;
      break;
#ifdef SYS_open
    case SYS_open:
    case SYS_stat:
    case SYS_lstat:
    case SYS_readlink:
    case SYS_access:
      at = 0;
      break;
#endif
    default:
      return false;
  }
  return tracee.read_text(stop.args[static_cast<std::size_t>(at)], name.size() + 1) == name;
}

// Swaps a FIFO in for the file at the entry of the `moment`-th system call (from 1) that names
// the file, with the calling thread held until it is in place.
class SwapAtCall : public TraceWatcher {
 public:
  SwapAtCall(fs::path file, fs::path fifo, int moment)
      : file_(std::move(file)), fifo_(std::move(fifo)), moment_(moment) {}

  bool on_syscall(Tracee& tracee, const SyscallStop& stop) override {
    if (!stop.is_entry || is_swapped_ || !names_path(tracee, stop, file_.filename())) {
      return false;
    }
    if (++seen_ == moment_) {
      fs::rename(fifo_, file_);
      is_swapped_ = true;
    }
    return false;
  }
  bool is_swapped() const { return is_swapped_; }

 private:
  fs::path file_;
  fs::path fifo_;
  int moment_;
  int seen_ = 0;
  bool is_swapped_ = false;
};

// The user's own file, in a folder that another user writes too, is swapped for a FIFO while qel
// runs: at the entry of each system call that names the file, in a run of its own. No run waits
// for a writer: another user's FIFO is refused as their file is, and the user's own is no file
// to read (as a directory of that name), so the run goes on without one. The server the file
// named gets nothing once it is gone.
TEST(SettingsFilesE2e, AFifoSwappedInIsNeverWaitedFor) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  SettingsScene scene;
  scene.sandbox.unset_env("QEL_APP");
  fs::permissions(scene.sandbox.work(), fs::perms(0777));  // both users write it
  const fs::path file = scene.sandbox.work() / "cli_config.toml";
  const fs::path fifo = scene.sandbox.work() / "swapped";
  struct Case {
    std::string name;
    uid_t fifo_owner;
    std::string line;
  };
  const Case cases[] = {
      {"another user's FIFO", k_other_user,
       "error: cli_config.toml is owned by another user (uid 65534): not read"},
      {"the user's own FIFO", k_third_user, "error: server addr missing"},
  };
  // Far more calls than reading one file makes; past the last one nothing is swapped.
  constexpr int k_moments_bound = 16;
  for (const Case& c : cases) {
    // The last run, with nothing swapped, reads the file and asks this server.
    CountingListener named;
    int moment = 1;
    for (;; ++moment) {
      SCOPED_TRACE(c.name + " swapped in at call " + std::to_string(moment));
      ASSERT_LT(moment, k_moments_bound) << "the file was swapped at every call";
      place_file(file, "addr = \"" + named.address() + "\"\n", 0644, k_third_user,
                 k_third_user);
      fs::remove(fifo);
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
      ASSERT_EQ(::chown(fifo.c_str(), c.fifo_owner, c.fifo_owner), 0);
      SwapAtCall watcher(file, fifo, moment);
      const fs::path err = scene.sandbox.work().parent_path() / "err";
      const TracedEnd end = run_traced(scene.spec(k_third_user), err, watcher);
      if (!end.refused.empty()) GTEST_SKIP() << "ptrace is refused here: " << end.refused;
      ASSERT_FALSE(end.timed_out) << "qel waited for a writer until it was killed";
      if (!watcher.is_swapped()) break;
      EXPECT_EQ(end.status, 1);
      EXPECT_EQ(read_file(err), c.line + "\n");
      EXPECT_EQ(named.connections(), 0);
    }
    // Both the judgement and the read name the file: a swap between them was met.
    EXPECT_GE(moment, 3) << c.name;
  }
}

}  // namespace
}  // namespace qel::test_support
