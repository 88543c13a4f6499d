/*
 * Checks the id layout byte by byte with fixed generators and times: seconds truncation, ordering
 * within one second, the 24-bit counter wrap, refusal before the epoch and a generator shared
 * between threads. Also pins crc32_ieee to its check value, and uses scratch files as
 * GeneratorSources to check how the machine and process parts are derived.
 */
#include "libxid/src/generator.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/scratch_dir.h"

namespace qel::xid {
namespace {

using namespace std::chrono_literals;
using Bytes = std::array<std::uint8_t, k_id_len>;

// A time exactly `seconds` whole seconds after the epoch.
std::chrono::system_clock::time_point at_seconds(std::int64_t seconds) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

TEST(GeneratorTest, LaysOutTimeMachineProcessAndCounter) {
  Generator generator(0x123456, {0xaa, 0xbb, 0xcc}, 0x0001abcd);
  // Only the low bytes ab cd of the process part appear, and the extra 999 ms does not change the
  // seconds bytes 01 02 03 04.
  auto id = generator.new_id_with_time(at_seconds(0x01020304) + 999ms);
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->bytes(),
            (Bytes{0x01, 0x02, 0x03, 0x04, 0xaa, 0xbb, 0xcc, 0xab, 0xcd, 0x12, 0x34, 0x56}));
}

TEST(GeneratorTest, KeepsLowThirtyTwoBitsOfSeconds) {
  Generator generator(0, {0, 0, 0}, 0);
  // 2^32 + 5 seconds keeps only its low 32 bits, which is 5.
  auto id = generator.new_id_with_time(at_seconds((std::int64_t{1} << 32) + 5));
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->bytes(), (Bytes{0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(GeneratorTest, IdsInOneSecondDifferOnlyInCounter) {
  Generator generator(41, {1, 2, 3}, 77);
  auto first = generator.new_id_with_time(at_seconds(1700000000));
  auto second = generator.new_id_with_time(at_seconds(1700000000) + 500ms);
  ASSERT_TRUE(first && second);
  Bytes expected = first->bytes();
  // Within one second only the counter byte changes, from 41 to 42. Because the text sorts like
  // the bytes, the second id's text is the greater one.
  expected[11] = 42;
  EXPECT_EQ(first->bytes()[11], 41);
  EXPECT_EQ(second->bytes(), expected);
  EXPECT_LT(first->encode(), second->encode());
}

TEST(GeneratorTest, CounterFieldWrapsAtTwentyFourBits) {
  struct Case {
    std::uint64_t start;
    std::array<std::uint8_t, 3> first, second;
  };
  // 16777215 is 0xffffff, and the next value writes 0. With ~0 the low 24 bits are also all ones,
  // and the 64-bit add wraps the counter to 0.
  const Case k_cases[] = {
      {16777215, {0xff, 0xff, 0xff}, {0, 0, 0}},
      {~std::uint64_t{0}, {0xff, 0xff, 0xff}, {0, 0, 0}},
  };
  for (const auto& c : k_cases) {
    SCOPED_TRACE(c.start);
    Generator generator(c.start, {0, 0, 0}, 0);
    auto first = generator.new_id_with_time(at_seconds(1));
    auto second = generator.new_id_with_time(at_seconds(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ((std::array{first->bytes()[9], first->bytes()[10], first->bytes()[11]}), c.first);
    EXPECT_EQ((std::array{second->bytes()[9], second->bytes()[10], second->bytes()[11]}),
              c.second);
  }
}

TEST(GeneratorTest, TimeBeforeEpochFailsWithoutTakingACounter) {
  Generator generator(7, {0, 0, 0}, 0);
  // One nanosecond before the epoch is refused. The epoch itself is accepted next and still gets
  // counter 7.
  auto failed = generator.new_id_with_time(at_seconds(0) - 1ns);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().to_string(), "second time provided was later than self");
  auto next = generator.new_id_with_time(at_seconds(0));
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->bytes()[11], 7);
}

TEST(GeneratorTest, SharedBetweenThreadsNeverRepeatsACounter) {
  Generator generator(0, {0, 0, 0}, 0);
  constexpr int k_threads = 4;
  constexpr int k_per_thread = 1000;
  std::vector<std::vector<ID>> made(k_threads);
  std::vector<std::thread> threads;
  for (int t = 0; t < k_threads; ++t) {
    threads.emplace_back([&, t] {
      // Four threads draw 4000 values from a start of 0, well below 2^24, so distinct counter
      // fields mean no fetch_add result was handed out twice.
      for (int i = 0; i < k_per_thread; ++i) made[t].push_back(*generator.new_id());
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<std::uint32_t> counters;
  for (const auto& ids : made) {
    for (const auto& id : ids) {
      const auto& b = id.bytes();
      counters.insert((std::uint32_t{b[9]} << 16) | (std::uint32_t{b[10]} << 8) | b[11]);
    }
  }
  EXPECT_EQ(counters.size(), std::size_t{k_threads * k_per_thread});
}

TEST(Crc32Test, MatchesTheIeeeCheckValue) {
  // The check value of the standard nine-digit input; empty input gives 0 because the two all-ones
  // XORs cancel.
  EXPECT_EQ(crc32_ieee("123456789"), 0xcbf43926u);
  EXPECT_EQ(crc32_ieee(""), 0u);
}

class GeneratorSourcesTest : public ::testing::Test {
 protected:
  std::filesystem::path write(const std::string& name, const std::string& content) const {
    return scratch_.write(name, content);
  }
  // A path inside the scratch directory that nothing writes.
  std::filesystem::path missing() const { return dir_ / "missing"; }

  qel::test_support::ScratchDir scratch_;
  // Declared after scratch_, so it is initialised after the directory exists; swapping the two
  // members would read an unbuilt scratch_.
  const std::filesystem::path dir_ = scratch_.path();
};

// SHA-256("abc") begins ba 78 16.
constexpr std::array<std::uint8_t, 3> k_abc_part{0xba, 0x78, 0x16};

TEST_F(GeneratorSourcesTest, MachinePartIsTheDigestOfTheTrimmedMachineId) {
  // The missing first file is skipped, and the second trims to "abc". Two generators agree, so the
  // part is derived from the file, not drawn at random.
  GeneratorSources sources{{missing(), write("machine-id", "  abc\n")}, missing()};
  EXPECT_EQ(new_generator(sources).machine_part(), k_abc_part);
  EXPECT_EQ(new_generator(sources).machine_part(), k_abc_part);
}

TEST_F(GeneratorSourcesTest, EmptyMachineIdGivesARandomPart) {
  // The empty first file wins over the second; the host name is not consulted either.
  GeneratorSources sources{{write("empty", "\n"), write("machine-id", "abc")}, missing()};
  // The empty first file is read and wins, so the part is random instead of the digest of the
  // second file's "abc".
  EXPECT_NE(new_generator(sources).machine_part(), k_abc_part);
}

TEST_F(GeneratorSourcesTest, NoMachineIdFallsBackToTheHostName) {
  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  ASSERT_NE(host[0], '\0');
  // The host name is written without a newline, so the file and the fallback hash the same text.
  std::ofstream(dir_ / "host", std::ios::binary) << host;
  GeneratorSources from_host{{missing()}, missing()};
  GeneratorSources from_file{{dir_ / "host"}, missing()};
  EXPECT_EQ(new_generator(from_host).machine_part(), new_generator(from_file).machine_part());
}

TEST_F(GeneratorSourcesTest, ProcessPartMixesTheCpusetCrc) {
  auto pid = static_cast<std::uint32_t>(getpid());
  GeneratorSources with_cpuset{{write("machine-id", "abc")}, write("cpuset", "123456789")};
  GeneratorSources without{{write("machine-id", "abc")}, missing()};
  // The cpuset text is the CRC check input, so the process part is the pid XOR that check value.
  EXPECT_EQ(new_generator(with_cpuset).process_part(), pid ^ 0xcbf43926u);
  EXPECT_EQ(new_generator(without).process_part(), pid);
}

TEST_F(GeneratorSourcesTest, CountsOnFromItsRandomStart) {
  GeneratorSources sources{{write("machine-id", "abc")}, missing()};
  // A generator's first id carries its start; the second counts on from it.
  auto generator = new_generator(sources);
  auto first = generator.new_id_with_time(at_seconds(1));
  auto second = generator.new_id_with_time(at_seconds(1));
  ASSERT_TRUE(first && second);
  auto counter = [](const ID& id) {
    const auto& b = id.bytes();
    return (std::uint32_t{b[9]} << 16) | (std::uint32_t{b[10]} << 8) | b[11];
  };
  // Masked to 24 bits because a random start of 0xffffff is followed by 0.
  EXPECT_EQ(counter(*second), (counter(*first) + 1) & 0xffffff);
}

}  // namespace
}  // namespace qel::xid
