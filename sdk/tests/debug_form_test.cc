// The debug form's shapes and escapes (whole records are in the golden files).

#include "sdk/src/format/debug_form.h"

#include <gtest/gtest.h>

#include "codecs/src/debug_escape.h"
#include "sdk/src/format/format.h"
#include "sdk/src/types/hex_bytes.h"
#include "test_records.h"

namespace qel::fixtures {
namespace {

// A value whose debug form is not its text: printed as `Key([1, 2])`.
struct Key {
  std::string bytes;
};
std::string key_text(const Key& k) { return k.bytes; }
TextResult<Key> key_from_text(std::string_view t) { return Key{std::string(t)}; }
// Writes Key as a one-element tuple struct whose element is the bytes as a list of numbers, so its
// debug form differs from key_text.
Status key_debug(const Key& k, ValueWriter& w) {
  QEL_TRY(w.begin_tuple_struct("Key", 1));
  QEL_TRY(w.element());
  QEL_TRY(write_byte_list(w, k.bytes));
  return w.end_tuple_struct();
}
// Registers Key with its text conversions and with key_debug as its debug writer.
constexpr auto describe(Tag<Key>) { return as_text<Key>("a key", key_text, key_from_text, key_debug); }

struct Holder {
  Key key;
  std::optional<Key> other;
  std::pair<std::string, std::uint32_t> pair;
  Format format = Format::Json;
};
// Fields appear in both debug layouts in the order listed here.
constexpr auto describe(Tag<Holder>) {
  return record("Holder", field("key", &Holder::key), field("other", &Holder::other),
                field("pair", &Holder::pair), field("format", &Holder::format));
}

// The one-line layout separates items with a comma and a space. The pretty layout puts each item
// on its own line, indented four spaces with a trailing comma, and nests tuples and lists the same
// way.
TEST(DebugFormTest, BothLayouts) {
  const Holder h{{"\x01\x02"}, std::nullopt, {"amount", 5}, Format::Csv};
  EXPECT_EQ(debug_line(h),
            "Holder { key: Key([1, 2]), other: None, pair: (\"amount\", 5), format: Csv }");
  EXPECT_EQ(debug_pretty(h),
            "Holder {\n"
            "    key: Key(\n"
            "        [\n"
            "            1,\n"
            "            2,\n"
            "        ],\n"
            "    ),\n"
            "    other: None,\n"
            "    pair: (\n"
            "        \"amount\",\n"
            "        5,\n"
            "    ),\n"
            "    format: Csv,\n"
            "}");
}

// An empty collection prints as bare brackets even in the pretty layout, and a record with no
// fields prints as its name alone. A present optional prints as Some wrapping its value.
TEST(DebugFormTest, EmptyShapes) {
  EXPECT_EQ(debug_pretty(std::vector<int>{}), "[]");
  EXPECT_EQ(debug_line(Heartbeat{}), "Heartbeat");
  EXPECT_EQ(debug_line(std::optional<std::string>("x")), "Some(\"x\")");
  EXPECT_EQ(debug_pretty(std::optional<std::string>("x")), "Some(\n    \"x\",\n)");
  EXPECT_EQ(debug_line(std::map<std::string, int>{}), "{}");
}

}  // namespace
}  // namespace qel::fixtures
