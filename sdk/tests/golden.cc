/*
 * Reads and writes golden files under the directory fixed at build time by QEL_GOLDEN_DIR, and
 * reads the QEL_ACCEPT switch that chooses between reading and writing.
 */
#include "golden.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qel::test_support {
namespace {

std::string path_of(std::string_view name) { return std::string(QEL_GOLDEN_DIR) + "/" + std::string(name); }

}  // namespace

std::string printed_golden(const std::string& written, const PrintResult& result) {
  if (result) return written;
  // A failed print keeps its partial output and adds the error, so failures are pinned as well.
  return written + "\n=== print failed: " + result.error().debug() + "\n";
}

bool accepting_golden() {
  const char* v = std::getenv("QEL_ACCEPT");
  // Only the exact text "1" turns on rewriting.
  return v != nullptr && std::string_view(v) == "1";
}

std::string read_golden(std::string_view name) {
  std::ifstream in(path_of(name), std::ios::binary);
  // A missing file yields a marker text, so the comparison fails and names the file.
  if (!in) return "<missing golden file " + std::string(name) + ">";
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_golden(std::string_view name, std::string_view content) {
  std::ofstream out(path_of(name), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace qel::test_support
