#include "codecs/src/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace qel {
namespace {

TEST(ReadWholeFile, WholeFileAsBytesOrTheSystemError) {
  test_support::ScratchDir dir;
  const std::string big(100'000, 'x');  // more than one read
  const std::string binary("a\0\xff\n", 4);
  EXPECT_EQ(read_whole_file(dir.write("big", big), big.size()), big);
  EXPECT_EQ(read_whole_file(dir.write("binary", binary), 100), binary);
  EXPECT_EQ(read_whole_file(dir.write("empty", ""), 0), "");

  struct Case {
    std::filesystem::path path;
    int error;
  };
  for (const Case& c : {Case{dir.path() / "missing", ENOENT}, Case{dir.path(), EISDIR}}) {
    SCOPED_TRACE(c.path);
    auto read = read_whole_file(c.path, 100);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), std::error_code(c.error, std::system_category()));
  }
}

TEST(ReadWholeFile, MoreThanTheBoundIsAnErrorFoundOneBytePastIt) {
  test_support::ScratchDir dir;
  const auto path = dir.write("ten", "0123456789");
  struct Case {
    std::size_t max_bytes;
    bool read;
  };
  for (const Case& c : {Case{10, true}, Case{11, true}, Case{9, false}, Case{0, false}}) {
    SCOPED_TRACE(c.max_bytes);
    auto read = read_whole_file(path, c.max_bytes);
    EXPECT_EQ(read.has_value(), c.read);
    if (!read) {
      EXPECT_EQ(read.error(), std::errc::file_too_large);
    }
  }

  // A pipe that holds more is read one byte past the bound, and no further.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string hundred(100, 'x');
  ASSERT_EQ(::write(fds[1], hundred.data(), hundred.size()), 100);
  auto read = read_all_from(fds[0], 10);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), std::errc::file_too_large);
  ::close(fds[1]);
  char rest[200];
  EXPECT_EQ(::read(fds[0], rest, sizeof rest), 89);
  ::close(fds[0]);
}

// Every reader refuses input past its bound with the one wording, naming the input as given;
// within the bound it gets the bytes, or the system's error to word itself.
TEST(ReadWithin, RefusesPastTheBoundAndPassesEverythingElseOn) {
  test_support::ScratchDir dir;
  const std::string ten = dir.write("ten", "0123456789");
  const ReadBound nine{"key file", 9};
  const ReadBound eleven{"key file", 11};

  auto past = read_within(ten, nine, "a\"b");
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().over_bound, "key file \"a\\\"b\" is larger than the limit of 9 bytes");
  auto file = ReadOnlyFile::open(ten);
  ASSERT_TRUE(file);
  auto opened_past = read_within(*file, nine, "ten");
  ASSERT_FALSE(opened_past);
  EXPECT_EQ(opened_past.error().over_bound, "key file \"ten\" is larger than the limit of 9 bytes");

  auto within = read_within(ten, eleven, "ten");
  ASSERT_TRUE(within);
  EXPECT_EQ(*within, "0123456789");
  auto missing = read_within((dir.path() / "missing").string(), eleven, "missing");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().is_over_bound());
  EXPECT_EQ(missing.error().os_error, std::error_code(ENOENT, std::system_category()));

  EXPECT_EQ(stdin_over_bound_message({"account list", 67108864}),
            "standard input is larger than the limit of 67108864 bytes");
}

}  // namespace
}  // namespace qel
