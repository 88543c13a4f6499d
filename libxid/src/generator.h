#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "libxid/src/id.h"
#include "libxid/src/id_generation_error.h"

namespace qel::xid {

// Makes ids that are unique across processes and machines without coordination. One
// generator may be shared between threads: only the counter changes, atomically.
class Generator {
 public:
  // A generator with the given counter start, machine part and process part.
  Generator(std::uint64_t counter, const std::array<std::uint8_t, 3>& machine_part,
            std::uint32_t process_part);

  // An id for the current system time.
  tl::expected<ID, IDGenerationError> new_id();
  // An id for `time`; a time before the UNIX epoch fails and leaves the counter alone.
  tl::expected<ID, IDGenerationError> new_id_with_time(std::chrono::system_clock::time_point time);

  // The 3 bytes derived from the machine's identity.
  const std::array<std::uint8_t, 3>& machine_part() const { return machine_part_; }
  // The process id, mixed with the control-group text when it could be read.
  std::uint32_t process_part() const { return process_part_; }

 private:
  std::atomic<std::uint64_t> counter_;
  std::array<std::uint8_t, 3> machine_part_;
  std::uint32_t process_part_;
};

// Where a generator's machine and process parts are read from; the defaults are the system's.
struct GeneratorSources {
  // Tried in order; the first readable one is the machine text, even when empty.
  std::vector<std::filesystem::path> machine_id_files{"/var/lib/dbus/machine-id",
                                                      "/etc/machine-id"};
  // Hashed into the process part when readable.
  std::filesystem::path cpuset_file{"/proc/self/cpuset"};
};

// A generator for this machine and process, its counter at a random 24-bit start.
Generator new_generator();
// The same, reading the machine and process parts from `sources`.
Generator new_generator(const GeneratorSources& sources);

// CRC-32 with the IEEE polynomial (zlib, Ethernet): the control-group hash of the process part.
std::uint32_t crc32_ieee(std::string_view data);

}  // namespace qel::xid
