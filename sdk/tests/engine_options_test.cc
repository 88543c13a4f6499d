// Options of the format engine: floats, fields printed only when not empty, transparent
// wrappers, the reading modes of ReadRules and the YAML reader's limits and merge keys.

#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "golden.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/pretty_print.h"
#include "sdk/src/format/read_value.h"
#include "sdk/src/text/float_text.h"

namespace qel::fixtures {
namespace {

// Each case gives the shortest, plain and debug text of one double. Whole values keep a trailing
// .0 and plain never uses an exponent. Shortest switches to exponent form at 1e16 and at 1.5e-7
// but not at 0.00001, which only debug writes as 1e-5.
TEST(EngineOptionsTest, FloatTexts) {
  struct Case {
    double in;
    std::string_view shortest, plain, debug;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {5.0, "5.0", "5.0", "5.0"},
      {-0.25, "-0.25", "-0.25", "-0.25"},
      {1000.0, "1000.0", "1000.0", "1000.0"},
      {1e20, "1e20", "100000000000000000000.0", "1e20"},
      {1e15, "1000000000000000.0", "1000000000000000.0", "1000000000000000.0"},
      {1e16, "1e16", "10000000000000000.0", "1e16"},
      {1.5e-7, "1.5e-7", "0.00000015", "1.5e-7"},
      {0.0001, "0.0001", "0.0001", "0.0001"},
      {0.00001, "0.00001", "0.00001", "1e-5"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004", "0.30000000000000004"},
      {inf, "", "inf", "inf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // An empty expectation skips format_float_shortest, which applies only to the infinity case.
    if (!c.shortest.empty()) {
      EXPECT_EQ(format_float_shortest(c.in), c.shortest);
    }
    EXPECT_EQ(format_float_plain(c.in), c.plain);
    EXPECT_EQ(format_float_debug(c.in), c.debug);
  }
}

struct Sparse {
  std::string id;
  std::string name;
  std::vector<std::string> tags;
  double ratio = 0;
};
// name and tags are marked to be skipped when empty, while id and ratio are always printed.
constexpr auto describe(Tag<Sparse>) {
  return record("Sparse", field("id", &Sparse::id), skip_if_empty(field("name", &Sparse::name)),
                skip_if_empty(field("tags", &Sparse::tags)), field("ratio", &Sparse::ratio));
}

struct Wrapped {
  std::map<std::string, std::string> entries;
};
// transparent makes Wrapped print and read as its map alone, keeping the name Wrapped for the
// debug form.
constexpr auto describe(Tag<Wrapped>) { return transparent("Wrapped", &Wrapped::entries); }

// Prints value in the given format and renders the text and the result with the golden-file
// helper.
std::string printed(const auto& value, Format format) {
  test_support::StringTarget out;
  const auto result = print_to(out, value, format);
  return test_support::printed_golden(out.text, result);
}

// With name and tags empty, all four formats leave both out, but debug_line still shows them. A
// whole ratio prints as 2.0 in JSON.
TEST(EngineOptionsTest, EmptyFieldsAreLeftOutOfPrintsButNotOfTheDebugForm) {
  const Sparse sparse{"a", "", {}, 0.5};
  EXPECT_EQ(printed(sparse, Format::Json), "{\n  \"id\": \"a\",\n  \"ratio\": 0.5\n}\n");
  EXPECT_EQ(printed(sparse, Format::Yaml), "id: a\nratio: 0.5\n\n");
  EXPECT_EQ(printed(sparse, Format::Raw), "(\n    id: \"a\",\n    ratio: 0.5,\n)\n");
  EXPECT_EQ(printed(sparse, Format::Csv), "id,ratio\na,0.5\n\n");
  EXPECT_EQ(debug_line(sparse), "Sparse { id: \"a\", name: \"\", tags: [], ratio: 0.5 }");
  const Sparse full{"a", "n", {"t"}, 2};
  EXPECT_EQ(printed(full, Format::Json),
            "{\n  \"id\": \"a\",\n  \"name\": \"n\",\n  \"tags\": [\n    \"t\"\n  ],\n"
            "  \"ratio\": 2.0\n}\n");
}

// NaN prints as null in JSON, .nan in YAML and NaN in Raw.
TEST(EngineOptionsTest, NonFiniteFloatsPerFormat) {
  const Sparse nan{"a", "", {}, std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(printed(nan, Format::Json), "{\n  \"id\": \"a\",\n  \"ratio\": null\n}\n");
  EXPECT_EQ(printed(nan, Format::Yaml), "id: a\nratio: .nan\n\n");
  EXPECT_EQ(printed(nan, Format::Raw), "(\n    id: \"a\",\n    ratio: NaN,\n)\n");
}

// The map reads directly from a YAML mapping, with no wrapper key.
TEST(EngineOptionsTest, TransparentWrapperIsItsValueExceptInTheDebugForm) {
  const Wrapped w{{{"k", "v"}}};
  EXPECT_EQ(printed(w, Format::Json), "{\n  \"k\": \"v\"\n}\n");
  EXPECT_EQ(debug_line(w), "Wrapped({\"k\": \"v\"})");
  auto node = parse_yaml("{a: b}");
  ASSERT_TRUE(node);
  EXPECT_EQ(read_value<Wrapped>(*node)->entries.at("a"), "b");
}

enum class Kind { One, Two };
constexpr auto describe(Tag<Kind>) {
  return choice("Kind", unit("One", Kind::One), unit("Two", Kind::Two));
}
struct Keyed {
  std::string name;
  std::optional<Kind> kind;
  std::optional<std::tuple<std::string, Kind>> pair;
};
constexpr auto describe(Tag<Keyed>) {
  return record("Keyed", field("name", &Keyed::name), field("kind", &Keyed::kind),
                field("pair", &Keyed::pair));
}

// Returns the parse error prefixed with "parse: ", the text <read> on success, or otherwise the
// read error's message.
std::string read_error(std::string_view yaml, const ReadRules& rules) {
  auto node = parse_yaml(yaml);
  if (!node) return "parse: " + node.error().message;
  auto value = read_value<Keyed>(*node, rules);
  return value ? "<read>" : value.error().message;
}

// text_keys reads integer keys as names, accepts a bare scalar as a choice name, ignores data
// given to unit variants and drops extra tuple items. strict refuses integer keys and unit data.
// batch_file_rules accepts One with a null value.
TEST(EngineOptionsTest, ReadingModes) {
  ReadRules text_keys;
  text_keys.integer_keys = ReadRules::IntegerKeys::AsText;
  text_keys.scalar_choice_names = true;
  text_keys.unit_data = ReadRules::UnitData::Ignored;
  text_keys.tuple_extra_items_ignored = true;
  ReadRules strict;
  strict.integer_keys = ReadRules::IntegerKeys::Refused;
  strict.unit_data = ReadRules::UnitData::Refused;
  struct Case {
    std::string_view yaml;
    const ReadRules& rules;
    std::string_view want;
  };
  // Any rule that strict leaves unset keeps its default, which allows no bare scalar choice names
  // and no extra tuple items; this gives the last two strict errors.
  const Case cases[] = {
      {"{name: a, 0: b}", text_keys, "<read>"},  // "0" is an unknown name, skipped
      {"{name: a, [x]: b}", text_keys, "invalid type: sequence, expected field identifier"},
      {"{name: a, kind: 3}", text_keys, "unknown variant `3`, expected `One` or `Two`"},
      {"{name: a, kind: {One: [1]}}", text_keys, "<read>"},
      {"{name: a, pair: [x, One, extra]}", text_keys, "<read>"},
      {"{name: a, 0: b}", strict, "invalid type: integer `0`, expected field identifier"},
      {"{name: a, kind: {One: ~}}", strict, "invalid type: unit value, expected unit"},
      {"{name: a, kind: 3}", strict, "invalid type: integer `3`, expected string or map"},
      {"{name: a, pair: [x, One, extra]}", strict,
       "invalid length 3, expected 2 elements in sequence"},
      {"{name: a, kind: {One: ~}}", batch_file_rules(), "<read>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaml);
    EXPECT_EQ(read_error(c.yaml, c.rules), c.want);
  }
}

// Built once, on the first call, with integer keys refused and every other rule left at its
// default.
const ReadRules& strict_rules() {
  static const ReadRules rules = [] {
    ReadRules r;
    r.integer_keys = ReadRules::IntegerKeys::Refused;
    return r;
  }();
  return rules;
}
struct Outer {
  std::uint64_t count = 0;
  std::vector<Keyed> inner;
};
constexpr auto describe(Tag<Outer>) {
  // read_with makes inner read under strict_rules, while the other fields of Outer use the
  // caller's rules.
  return record("Outer", field("count", &Outer::count),
                read_with(field("inner", &Outer::inner), &strict_rules));
}

// Outer is read with the default rules, while inner uses strict_rules, which refuse its integer
// key 0 with the message checked here.
TEST(EngineOptionsTest, AFieldReadUnderItsOwnRules) {
  auto node = parse_yaml("{0: 5, inner: [{0: x}]}");
  ASSERT_TRUE(node);
  auto value = read_value<Outer>(*node);
  ASSERT_FALSE(value);
  EXPECT_EQ(value.error().message, "invalid type: integer `0`, expected field identifier");
}

// Integers, decimals, exponent forms and an integer too large for 64 bits all read as f64, but a
// string does not.
TEST(EngineOptionsTest, FloatsReadFromAnyNumber) {
  using Numbers = std::vector<double>;
  auto node = parse_yaml("[1, -2, 2.5, 1e3, 100000000000000000000]");
  ASSERT_TRUE(node);
  EXPECT_EQ(read_value<Numbers>(*node), (Numbers{1, -2, 2.5, 1000, 1e20}));
  node = parse_yaml("[x]");
  EXPECT_EQ(read_value<Numbers>(*node).error().message,
            "invalid type: string \"x\", expected f64");
}

// Each limit is set low so that a short text exceeds it. The empty text and the unclosed sequence
// show the NoDocument and Syntax kinds.
TEST(EngineOptionsTest, YamlLimitsAndTheirFaults) {
  YamlLimits limits;
  limits.max_bytes = 8;
  limits.max_sequence_items = 2;
  limits.max_mapping_keys = 2;
  struct Case {
    std::string_view text;
    YamlFailure::Kind kind;
    std::string_view message;
  };
  const Case cases[] = {
      {"[1, 2, 3, 4]", YamlFailure::Kind::TooLong, "document exceeds maximum length of 8 bytes"},
      {"[1,2,3]", YamlFailure::Kind::TooManyItems, "sequence exceeds maximum length of 2"},
      {"{a,b,c}", YamlFailure::Kind::TooManyKeys, "mapping exceeds maximum of 2 keys"},
      {"", YamlFailure::Kind::NoDocument, "EOF while parsing a value"},
      {"[1", YamlFailure::Kind::Syntax,
       "did not find expected ',' or ']' at line 2 column 1, while parsing a flow sequence"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto tree = parse_yaml_tree(c.text, limits);
    ASSERT_FALSE(tree);
    EXPECT_EQ(tree.error().kind, c.kind);
    EXPECT_EQ(tree.error().message, c.message);
  }
  // With default limits, 129 nested brackets fail as TooDeep, and the failure's limit field reads
  // 129.
  auto deep = parse_yaml_tree(std::string(129, '['));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, YamlFailure::Kind::TooDeep);
  EXPECT_EQ(deep.error().limit, 129u);
}

// With merge_keys on, an unquoted << key takes in the entries of the aliased mapping in its place,
// ahead of later keys. Given a list, it takes in each mapping in the list's order.
TEST(EngineOptionsTest, MergeKeysTakeInTheNamedEntriesInPlace) {
  YamlLimits limits;
  limits.merge_keys = true;
  auto tree = parse_yaml_tree(
      "base: &b {x: 1, y: 2}\nmore: &m {z: 3}\n"
      "one: {<<: *b, w: 4}\ntwo: {<<: [*b, *m]}\nquoted: {'<<': *b}\n",
      limits);
  ASSERT_TRUE(tree) << tree.error().message;
  const auto keys = [](const YamlNode& m) {
    std::string out;
    for (std::size_t i = 0; i < m.entry_count(); ++i) out += m.key(i).text;
    return out;
  };
  // In the top mapping, value(2) is one, value(3) is two and value(4) is quoted, counted by
  // position.
  EXPECT_EQ(keys(tree->value(2)), "xyw");
  EXPECT_EQ(keys(tree->value(3)), "xyz");
  EXPECT_EQ(keys(tree->value(4)), "<<");  // a quoted key is an ordinary key
  // A merge key whose value is a scalar fails with the BadMerge kind.
  auto bad = parse_yaml_tree("a: {<<: 1}\n", limits);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, YamlFailure::Kind::BadMerge);
  auto off = parse_yaml_tree("a: {<<: 1}\n");
  EXPECT_TRUE(off);  // without the option "<<" is an ordinary key
}

}  // namespace
}  // namespace qel::fixtures
