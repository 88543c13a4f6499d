/*
 * Builds 12-byte ids from whole seconds of a time, a 3-byte machine part, the low two bytes of a
 * process part and the low three bytes of a shared counter. new_generator reads the machine part
 * (SHA-256 of the first readable machine-id file, trimmed, else the host name, else random bytes)
 * and the process part (the pid XOR the CRC-32 of the cpuset file) once. Each later id only reads
 * the clock and takes the next counter value atomically.
 */
#include "libxid/src/generator.h"

#include <sys/random.h>
#include <unistd.h>

#include <climits>
#include <random>
#include <string>

#include <openssl/sha.h>

#include "codecs/src/read_file.h"
#include "codecs/src/utf8.h"

namespace qel::xid {
namespace {

constexpr std::string_view k_before_epoch = "second time provided was later than self";

std::mt19937_64& thread_rng() {
  // Each thread seeds its own engine once, from getrandom; a short or failed read falls back to
  // the steady clock mixed with the process id.
  thread_local std::mt19937_64 rng = [] {
    std::uint64_t seed = 0;
    if (getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
      seed = static_cast<std::uint64_t>(
                 std::chrono::steady_clock::now().time_since_epoch().count()) ^
             static_cast<std::uint64_t>(getpid());
    }
    return std::mt19937_64(seed);
  }();
  return rng;
}

std::array<std::uint8_t, 3> random_bytes3() {
  std::uint64_t value = thread_rng()();
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16)};
}

std::string_view trim(std::string_view text) {
  constexpr std::string_view k_space = " \t\n\r\f\v";
  auto first = text.find_first_not_of(k_space);
  // Text that is all whitespace trims to empty, which machine_part turns into random bytes; "
  // abc\n" trims to "abc".
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(k_space);
  return text.substr(first, last - first + 1);
}

// A host name that is not UTF-8 counts as empty, so the machine part becomes random.
std::string host_name() {
  // The zeroed buffer and the size passed one short keep a terminating zero even if the name fills
  // the buffer.
  char buffer[HOST_NAME_MAX + 1] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
  std::string name(buffer);
  return is_valid_utf8(name) ? name : std::string();
}

std::string machine_text(const GeneratorSources& sources) {
  // The first file that read_within returns wins even when it trims to empty; the host name is
  // used only when no file could be read.
  for (const auto& path : sources.machine_id_files) {
    auto content = read_within(path, k_id_source_bound, path.native());
    if (content) return std::string(trim(*content));
  }
  return host_name();
}

std::array<std::uint8_t, 3> machine_part(const GeneratorSources& sources) {
  std::string text = machine_text(sources);
  if (text.empty()) return random_bytes3();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return {digest[0], digest[1], digest[2]};
}

std::uint32_t process_part(const GeneratorSources& sources) {
  auto pid = static_cast<std::uint32_t>(getpid());
  auto cpuset = read_within(sources.cpuset_file, k_id_source_bound, sources.cpuset_file.native());
  // Only the low 16 bits of this reach an id, because new_id_with_time writes two bytes of it.
  if (cpuset) return pid ^ crc32_ieee(*cpuset);
  return pid;
}

}  // namespace

Generator::Generator(std::uint64_t counter, const std::array<std::uint8_t, 3>& machine_part,
                     std::uint32_t process_part)
    : counter_(counter), machine_part_(machine_part), process_part_(process_part) {}

tl::expected<ID, IDGenerationError> Generator::new_id() {
  return new_id_with_time(std::chrono::system_clock::now());
}

tl::expected<ID, IDGenerationError> Generator::new_id_with_time(
    std::chrono::system_clock::time_point time) {
  auto since_epoch = time.time_since_epoch();
  // Checked before the counter is taken, so a refused time uses up no counter value.
  if (since_epoch < std::chrono::system_clock::duration::zero()) {
    return tl::unexpected(IDGenerationError{std::string(k_before_epoch)});
  }
  // The cast keeps the low 32 bits of whole seconds: 2^32 + 5 seconds gives 5, and a fraction of a
  // second is dropped.
  auto seconds = static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
  // fetch_add returns the value before the increment, so the first id carries the start; only the
  // low 24 bits are written, so 0xffffff is followed by 0.
  std::uint64_t counter = counter_.fetch_add(1, std::memory_order_seq_cst);
  return ID({
      static_cast<std::uint8_t>(seconds >> 24), static_cast<std::uint8_t>(seconds >> 16),
      static_cast<std::uint8_t>(seconds >> 8), static_cast<std::uint8_t>(seconds),
      machine_part_[0], machine_part_[1], machine_part_[2],
      static_cast<std::uint8_t>(process_part_ >> 8), static_cast<std::uint8_t>(process_part_),
      static_cast<std::uint8_t>(counter >> 16), static_cast<std::uint8_t>(counter >> 8),
      static_cast<std::uint8_t>(counter),
  });
}

Generator new_generator() { return new_generator(GeneratorSources{}); }

Generator new_generator(const GeneratorSources& sources) {
  auto start = random_bytes3();
  // start[0] becomes the high byte, so the start is below 2^24.
  std::uint64_t counter = (std::uint64_t{start[0]} << 16) | (std::uint64_t{start[1]} << 8) |
                          std::uint64_t{start[2]};
  return Generator(counter, machine_part(sources), process_part(sources));
}

std::uint32_t crc32_ieee(std::string_view data) {
  static const auto k_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    return table;
  }();
  // The register starts and ends with all bits set, so empty data gives 0.
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char byte : data) crc = k_table[(crc ^ byte) & 0xff] ^ (crc >> 8);
  return crc ^ 0xffffffffu;
}

}  // namespace qel::xid
