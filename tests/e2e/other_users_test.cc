// A program that a test runs as another user runs wherever the build folder and the temp
// directory are, even below folders that only root enters (a clone in root's home, a TMPDIR
// that pam_tmpdir made private): the user runs a copy within its reach, and the scratch
// directories are made where it can be let in.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/qel_run.h"
#include "tests/support/other_users.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scratch_dir.h"

namespace qel::test_support {
namespace {

namespace fs = std::filesystem;

TEST(OtherUsersE2e, AnotherUserRunsQelBelowPrivateFolders) {
  if (!can_act_as_other_users()) GTEST_SKIP() << "acting as other users needs root";
  struct Case {
    std::string name;
    bool private_build;  // qel sits in a folder that only root enters
    bool private_temp;   // TMPDIR is such a folder
  };
  const Case cases[] = {
      {"qel built below a private folder", true, false},
      {"TMPDIR a private folder", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir private_folder;  // 0700, root's
    ASSERT_EQ(permission_bits(private_folder.path()), 0700);
    fs::path program = QEL_BINARY;
    if (c.private_build) {
      program = private_folder.path() / "qel";
      fs::copy_file(QEL_BINARY, program);
    }
    std::optional<ScopedEnv> temp;
    if (c.private_temp) {
      fs::create_directory(private_folder.path() / "tmp");
      temp.emplace("TMPDIR", (private_folder.path() / "tmp").c_str());
    }
    QelSandbox sandbox;
    fs::permissions(sandbox.work().parent_path(), fs::perms(0755));
    // An empty contract, read by its full path, through every folder above it.
    const std::vector<std::string> args = {"show", "contract",
                                           sandbox.write("contract.bin", "").string()};
    fs::permissions(sandbox.work() / "contract.bin", fs::perms(0644));
    ChildSpec spec = sandbox.spec(args);
    spec.argv[0] = program.string();
    spec.user = k_third_user;
    const ChildResult result = run_child(spec);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, sandbox.run(args).out);
    EXPECT_NE(result.out, "");
  }
}

}  // namespace
}  // namespace qel::test_support
