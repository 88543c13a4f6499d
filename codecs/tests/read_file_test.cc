#include "codecs/src/read_file.h"

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace qel {
namespace {

TEST(ReadWholeFile, WholeFileAsBytesOrTheSystemError) {
  testing::ScratchDir dir;
  const std::string big(100'000, 'x');  // more than one read
  const std::string binary("a\0\xff\n", 4);
  EXPECT_EQ(read_whole_file(dir.write("big", big)), big);
  EXPECT_EQ(read_whole_file(dir.write("binary", binary)), binary);
  EXPECT_EQ(read_whole_file(dir.write("empty", "")), "");

  struct Case {
    std::filesystem::path path;
    int error;
  };
  for (const Case& c : {Case{dir.path() / "missing", ENOENT}, Case{dir.path(), EISDIR}}) {
    SCOPED_TRACE(c.path);
    auto read = read_whole_file(c.path);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), std::error_code(c.error, std::system_category()));
  }
}

}  // namespace
}  // namespace qel
