// The YAML writer against libyaml's own emitter, event for event, and the quoting rules that
// users see.

#include <yaml.h>

#include <regex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "golden.h"
#include "codecs/src/utf8.h"
#include "sdk/src/format/pretty_print.h"
#include "sdk/src/format/read_value.h"
#include "sdk/src/format/yaml_writer.h"
#include "test_records.h"

namespace qel {
namespace {

// Feeds the same walk into libyaml's emitter, with the settings the writer imitates.
class LibyamlOracle final : public ValueWriter {
 public:
  LibyamlOracle() {
    yaml_emitter_initialize(&emitter_);
    yaml_emitter_set_output(&emitter_, &LibyamlOracle::collect, &out_);
    yaml_emitter_set_unicode(&emitter_, 1);
    yaml_emitter_set_width(&emitter_, -1);
    yaml_emitter_set_indent(&emitter_, 2);
    yaml_event_t e;
    yaml_stream_start_event_initialize(&e, YAML_UTF8_ENCODING);
    emit(e);
    yaml_document_start_event_initialize(&e, nullptr, nullptr, nullptr, 1);
    emit(e);
  }
  ~LibyamlOracle() override { yaml_emitter_delete(&emitter_); }

  std::string finish() {
    yaml_event_t e;
    yaml_document_end_event_initialize(&e, 1);
    emit(e);
    yaml_stream_end_event_initialize(&e);
    emit(e);
    yaml_emitter_flush(&emitter_);
    return out_;
  }

  Status begin_record(std::string_view, std::size_t) override { return mapping_start(); }
  Status field(std::string_view name) override { return text(name); }
  Status end_record() override { return end(false); }
  Status begin_list(std::size_t) override { return sequence_start(); }
  Status element() override { return {}; }
  Status end_list() override { return end(true); }
  Status begin_tuple(std::size_t) override { return sequence_start(); }
  Status end_tuple() override { return end(true); }
  Status begin_map(std::size_t) override { return mapping_start(); }
  Status map_key(std::string_view key) override { return text(key); }
  Status end_map() override { return end(false); }
  Status none() override { return scalar("null", YAML_PLAIN_SCALAR_STYLE); }
  Status begin_some() override { return {}; }
  Status end_some() override { return {}; }
  Status unit_variant(const VariantName& v) override { return text(v.name); }
  Status begin_newtype_variant(const VariantName& v) override {
    tag_ = "!" + std::string(v.name);
    return {};
  }
  Status end_newtype_variant() override { return {}; }
  Status begin_struct_variant(const VariantName& v, std::size_t) override {
    tag_ = "!" + std::string(v.name);
    return mapping_start();
  }
  Status end_struct_variant() override { return end(false); }
  Status text(std::string_view value) override {
    switch (requested_text_style(value)) {
      case YamlWriter::Style::Literal: return scalar(value, YAML_LITERAL_SCALAR_STYLE);
      case YamlWriter::Style::SingleQuoted: return scalar(value, YAML_SINGLE_QUOTED_SCALAR_STYLE);
      default: return scalar(value, YAML_ANY_SCALAR_STYLE);
    }
  }
  Status unsigned_integer(std::uint64_t v) override {
    return scalar(std::to_string(v), YAML_PLAIN_SCALAR_STYLE);
  }
  Status signed_integer(std::int64_t v) override {
    return scalar(std::to_string(v), YAML_PLAIN_SCALAR_STYLE);
  }
  Status boolean(bool v) override { return scalar(v ? "true" : "false", YAML_PLAIN_SCALAR_STYLE); }
  Status floating(double v) override { return scalar(std::to_string(v), YAML_PLAIN_SCALAR_STYLE); }
  Status fail(std::string message) override { return text_error(std::move(message)); }

 private:
  // libyaml's output handler: no exception may cross its C code, so a failure to hold the text
  // is its error value (0), and the emitter's problem names it.
  static int collect(void* data, unsigned char* buffer, size_t size) noexcept {
    try {
      static_cast<std::string*>(data)->append(reinterpret_cast<char*>(buffer), size);
      return 1;
    } catch (...) {
      return 0;
    }
  }
  void emit(yaml_event_t& e) { EXPECT_EQ(yaml_emitter_emit(&emitter_, &e), 1) << emitter_.problem; }
  yaml_char_t* take_tag() {
    held_tag_ = tag_;
    tag_.clear();
    return held_tag_.empty() ? nullptr : reinterpret_cast<yaml_char_t*>(held_tag_.data());
  }
  Status scalar(std::string_view value, yaml_scalar_style_t style) {
    yaml_event_t e;
    yaml_char_t* tag = take_tag();
    const int implicit = tag == nullptr ? 1 : 0;
    yaml_scalar_event_initialize(&e, nullptr, tag,
                                 reinterpret_cast<yaml_char_t*>(const_cast<char*>(value.data())),
                                 static_cast<int>(value.size()), implicit, implicit, style);
    emit(e);
    return {};
  }
  Status sequence_start() {
    yaml_event_t e;
    yaml_char_t* tag = take_tag();
    yaml_sequence_start_event_initialize(&e, nullptr, tag, tag == nullptr ? 1 : 0,
                                         YAML_ANY_SEQUENCE_STYLE);
    emit(e);
    return {};
  }
  Status mapping_start() {
    yaml_event_t e;
    yaml_char_t* tag = take_tag();
    yaml_mapping_start_event_initialize(&e, nullptr, tag, tag == nullptr ? 1 : 0,
                                        YAML_ANY_MAPPING_STYLE);
    emit(e);
    return {};
  }
  Status end(bool sequence) {
    yaml_event_t e;
    if (sequence) {
      yaml_sequence_end_event_initialize(&e);
    } else {
      yaml_mapping_end_event_initialize(&e);
    }
    emit(e);
    return {};
  }

  yaml_emitter_t emitter_;
  std::string out_;
  std::string tag_;
  std::string held_tag_;
};

template <class T>
std::string ours(const T& value) {
  test_support::StringTarget target;
  {
    BufferedSink sink(target, 1024, true);
    YamlWriter w(sink);
    EXPECT_TRUE(write_value(w, value));
    EXPECT_TRUE(w.finish());
  }
  return target.text;
}

template <class T>
std::string theirs(const T& value) {
  LibyamlOracle oracle;
  EXPECT_TRUE(write_value(oracle, value));
  return oracle.finish();
}

const std::vector<std::string> k_texts = {
    "plain", "true", "False", "NULL", "~", "", "12", "-7", "+3", "0x1F", "0o17", "0b101",
    "0123", "-0123", "0a1b", "1e5", "1.5", ".5", "1.", ".inf", "-.Inf", ".nan", "nan", "inf",
    "1e999", "12345678901234567890123456789012", "a,b", "[x]", "{y}", "x]", "say \"hi\"",
    "it's", "'quoted'", "two\nlines", "trailing\n", "two\n\n", "\n", "\nlead", " lead",
    "trail ", "a  b", "line \nbreak", "tab\there", "- dash", "-dash", "-", "--- doc", "...",
    "? q", "?q", ": c", "key: value", "key:value", "url://x", "#hash", "a #b", "a#b", "&a",
    "*a", "!t", "|p", ">f", "%p", "@a", "`b", "ünïcödé", "€", "😀", "\x01", "\x7f", "bell\x07",
    "nel\xc2\x85x", "nbsp\xc2\xa0x", "ls\xe2\x80\xa8x", "bom\xef\xbb\xbfx", "back\\slash",
    std::string(130, 'k'), "multi\nline key", "cr\rx", "yes", "Off", "y", "12:30:45", "1:20",
    "190:20:30.15", "1_000", "685_230.15", "0x_1F", "2001-12-14", "2001-12-14 21:59:43.10 -5",
    "=", "<<", "hello",
};

TEST(YamlWriterTest, MatchesLibyamlForTextsInEveryPosition) {
  for (const std::string& t : k_texts) {
    SCOPED_TRACE(t);
    EXPECT_EQ(ours(t), theirs(t));
    EXPECT_EQ(ours(std::vector<std::string>{t, t}), theirs(std::vector<std::string>{t, t}));
    const std::map<std::string, std::string> as_value{{"k", t}};
    EXPECT_EQ(ours(as_value), theirs(as_value));
    const std::map<std::string, std::uint32_t> as_key{{t, 1}};
    EXPECT_EQ(ours(as_key), theirs(as_key));
    const std::vector<std::vector<std::string>> nested{{t}, {}};
    EXPECT_EQ(ours(nested), theirs(nested));
  }
}

TEST(YamlWriterTest, MatchesLibyamlForRecordsListsAndTags) {
  using namespace fixtures;
  const std::vector<Transaction> transactions{Metrics{1, 2, 3, 4}, Heartbeat{}, AccountUpdate{9, true}};
  EXPECT_EQ(ours(transactions), theirs(transactions));
  const Level1 nested{"top", {{{{"deep", {1, 2}}, 7}}, {{{{"a", {}}, 1}}}}};
  EXPECT_EQ(ours(nested), theirs(nested));
  const std::vector<std::vector<Transaction>> grouped{{Heartbeat{}, Metrics{}}, {}, {AccountUpdate{}}};
  EXPECT_EQ(ours(grouped), theirs(grouped));
  const View view{"v", {{"a b", "c"}, {"", "empty key"}}, {}};
  EXPECT_EQ(ours(view), theirs(view));
  const Transaction tagged_scalar_holder = Metrics{};
  EXPECT_EQ(ours(tagged_scalar_holder), theirs(tagged_scalar_holder));
  const std::vector<std::optional<std::string>> optionals{std::nullopt, "x", "null"};
  EXPECT_EQ(ours(optionals), theirs(optionals));
  const std::vector<std::string> kept_breaks_then_plain{"two\n\n", "x", "y\n"};
  EXPECT_EQ(ours(kept_breaks_then_plain), theirs(kept_breaks_then_plain));
  const std::pair<std::string, std::uint64_t> pair{"amount", 5};
  EXPECT_EQ(ours(pair), theirs(pair));
}

// Whatever the writer writes reads back as the same text, as a value, an element and a key:
// the texts above, and every character a reader folds or normalises when it stands raw.
TEST(YamlWriterTest, TextsReadBackAsTheSameText) {
  std::vector<std::string> texts = k_texts;
  for (char32_t c = 0x80; c <= 0x9F; ++c) {
    std::string t = "c1 ";
    append_utf8(t, c);
    texts.push_back(t + "x");
    texts.push_back(t + "\nx");
  }
  for (const std::string& t : std::initializer_list<std::string>{
           "\xc2\x85", "a\xc2\x85", "\xc2\x85" "a", "a\xc2\x85\nb", "a \xc2\x85 b", "\xe2\x80\xa8",
        "a\xe2\x80\xa9", "a\xe2\x80\xa8\nb", "a\xe2\x80\xa8 b", "\r\n", "a\r\n", "\t", " \t ",
        "a\x7f", std::string("nul\0x", 5), "\xef\xbb\xbf", "\xc2\xa0", "a\n\xc2\xa0", "\n\n",
        "x\n ", "x \ny", "\xe2\x80\xa9\n", "'\"\\"}) {
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const auto value = parse_yaml(ours(t));
    ASSERT_TRUE(value) << value.error().message;
    EXPECT_EQ(read_value<std::string>(*value), t);
    const std::vector<std::string> list{t, "x", t};
    const auto elements = parse_yaml(ours(list));
    ASSERT_TRUE(elements) << elements.error().message;
    EXPECT_EQ(read_value<std::vector<std::string>>(*elements), list);
    const std::map<std::string, std::string> map{{t, t}, {"k", t}};
    const auto keyed = parse_yaml(ours(map));
    ASSERT_TRUE(keyed) << keyed.error().message;
    EXPECT_EQ((read_value<std::map<std::string, std::string>>(*keyed)), map);
  }
}

// The quoting that users rely on, pinned as text.
TEST(YamlWriterTest, QuotesTextsThatWouldReadBackAsAnotherKind) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"true", "'true'\n"},
      {"12", "'12'\n"},
      {"0123", "'0123'\n"},
      {"0a1b", "0a1b\n"},
      {"12345678901234567890123456789012", "'12345678901234567890123456789012'\n"},
      {"00000000000000000000000000000001", "'00000000000000000000000000000001'\n"},
      {"1e5", "'1e5'\n"},
      {"a1e5", "a1e5\n"},
      {"", "''\n"},
      {"two\nlines", "|-\n  two\n  lines\n"},
      // Booleans to YAML 1.1 readers, in any case; longer words stay plain.
      {"yes", "'yes'\n"},
      {"No", "'No'\n"},
      {"ON", "'ON'\n"},
      {"oFf", "'oFf'\n"},
      {"y", "'y'\n"},
      {"N", "'N'\n"},
      {"yess", "yess\n"},
      {"x", "x\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ours(c.in), c.want);
  }
}

// The published expressions of YAML 1.1's type repository and of the YAML 1.2 core schema,
// copied here as they are published (comments and spaces taken out), independently of the
// writer's own table: a reader that follows them takes a plain scalar for the type of the first
// that matches it whole.
struct PublishedType {
  std::string_view tag;
  std::string_view pattern;
};
constexpr PublishedType k_yaml11_published[] = {
    {"bool", "y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"},
    {"float",
     R"([-+]?([0-9][0-9_]*)?\.[0-9.]*([eE][-+][0-9]+)?)"
     R"(|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*)"
     R"(|[-+]?\.(inf|Inf|INF))"
     R"(|\.(nan|NaN|NAN))"},
    {"int",
     R"([-+]?0b[0-1_]+)"
     R"(|[-+]?0[0-7_]+)"
     R"(|[-+]?(0|[1-9][0-9_]*))"
     R"(|[-+]?0x[0-9a-fA-F_]+)"
     R"(|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+)"},
    {"merge", "<<"},
    {"null", "~|null|Null|NULL|"},
    {"timestamp",
     R"([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])"
     R"(|[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?)"
     R"(([Tt]|[ \t]+)[0-9][0-9]?:[0-9][0-9]:[0-9][0-9](\.[0-9]*)?)"
     R"((([ \t]*)Z|[-+][0-9][0-9]?(:[0-9][0-9])?)?)"},
    {"value", "="},
};
constexpr PublishedType k_yaml12_core_published[] = {
    {"null", "null|Null|NULL|~|"},
    {"bool", "true|True|TRUE|false|False|FALSE"},
    {"int", R"([-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+)"},
    {"float",
     R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?)"
     R"(|[-+]?(\.inf|\.Inf|\.INF))"
     R"(|\.nan|\.NaN|\.NAN)"},
};

// What a reader that follows `types` takes a plain scalar for: the tag of the first type whose
// expression matches it whole, or "str".
class PublishedReader {
 public:
  explicit PublishedReader(std::span<const PublishedType> types) : types_(types) {
    for (const PublishedType& type : types) patterns_.emplace_back(std::string(type.pattern));
  }
  std::string tag(std::string_view plain) const {
    for (std::size_t i = 0; i < types_.size(); ++i) {
      if (std::regex_match(plain.begin(), plain.end(), patterns_[i])) {
        return std::string(types_[i].tag);
      }
    }
    return "str";
  }

 private:
  std::span<const PublishedType> types_;
  std::vector<std::regex> patterns_;
};

std::string yaml11_tag(std::string_view plain) {
  static const PublishedReader reader(k_yaml11_published);
  return reader.tag(plain);
}
std::string yaml12_core_tag(std::string_view plain) {
  static const PublishedReader reader(k_yaml12_core_published);
  return reader.tag(plain);
}

// The scalars of `document`, each with the tag a YAML 1.1 reader gives it: a quoted scalar is
// text, a plain one whatever its text resolves to.
std::vector<std::pair<std::string, std::string>> read_as_yaml11(const std::string& document) {
  std::vector<std::pair<std::string, std::string>> scalars;
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(document.data()),
                               document.size());
  for (bool done = false; !done;) {
    yaml_event_t e;
    if (yaml_parser_parse(&parser, &e) == 0) {
      ADD_FAILURE() << parser.problem;
      break;
    }
    done = e.type == YAML_STREAM_END_EVENT;
    if (e.type == YAML_SCALAR_EVENT) {
      const std::string value(reinterpret_cast<char*>(e.data.scalar.value), e.data.scalar.length);
      const bool plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
      scalars.emplace_back(plain ? yaml11_tag(value) : "str", value);
    }
    yaml_event_delete(&e);
  }
  yaml_parser_delete(&parser);
  return scalars;
}

// Texts that a YAML 1.1 reader would take for another type when plain are quoted, so they read
// back as text there too, as a value and as a key; texts that no reader takes for another type
// stay plain.
TEST(YamlWriterTest, TextsReadBackAsTextToYaml11Readers) {
  struct Case {
    std::string text, printed, tag_when_plain;
  };
  const Case cases[] = {
      {"12:30:45", "'12:30:45'\n", "int"},
      {"1:20", "'1:20'\n", "int"},
      {"190:20:30.15", "'190:20:30.15'\n", "float"},
      {"1_000", "'1_000'\n", "int"},
      {"685_230.15", "'685_230.15'\n", "float"},
      {"0x_1F", "'0x_1F'\n", "int"},
      {"2001-12-14", "'2001-12-14'\n", "timestamp"},
      {"2001-12-14t21:59:43.10-05:00", "'2001-12-14t21:59:43.10-05:00'\n", "timestamp"},
      {"=", "'='\n", "value"},
      {"<<", "'<<'\n", "merge"},
      {"yes", "'yes'\n", "bool"},
      {"y", "'y'\n", "bool"},
      {"null", "'null'\n", "null"},
      {"0x1F", "'0x1F'\n", "int"},
      {"1.5", "'1.5'\n", "float"},
      // Quoted for 1.1 readers wider than the published expressions: a blank before the zone.
      {"2001-12-14 21:59:43.10 -5", "'2001-12-14 21:59:43.10 -5'\n", "str"},
      // Quoted for 1.2 readers alone.
      {"1e5", "'1e5'\n", "str"},
      {"0o17", "'0o17'\n", "str"},
      {"oFf", "'oFf'\n", "str"},
      // Plain: no reader takes them for another type.
      {"hello", "hello\n", "str"},
      {"0a1b", "0a1b\n", "str"},
      {"12:60", "12:60\n", "str"},
      {"2001-12-14 21:59", "2001-12-14 21:59\n", "str"},
      {"<<<", "<<<\n", "str"},
      {"==", "==\n", "str"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(yaml11_tag(c.text), c.tag_when_plain);
    EXPECT_EQ(ours(c.text), c.printed);
    using Scalars = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(read_as_yaml11(ours(c.text)), (Scalars{{"str", c.text}}));
    const std::map<std::string, std::string> keyed{{c.text, c.text}};
    EXPECT_EQ(read_as_yaml11(ours(keyed)), (Scalars{{"str", c.text}, {"str", c.text}}));
  }
}

// Numbers that a reader following the 1.2 core schema's float expression reads as floats,
// whatever their size (infinity, zero), and texts that 1.1's published float expression takes
// though few readers do: all quoted.
TEST(YamlWriterTest, QuotesWhatThePublishedFloatExpressionsTake) {
  struct Case {
    std::string text, yaml12_core, yaml11;
  };
  const Case cases[] = {
      {"1e400", "float", "str"},     {"1.5e400", "float", "str"},  {"-1E999", "float", "str"},
      {"1e-999", "float", "str"},    {"+1e+5", "float", "str"},    {".", "str", "float"},
      {"-.5", "float", "float"},     {"1.2.3", "str", "float"},    {"+.e+5", "str", "float"},
      {"..", "str", "float"},        {"1._5", "str", "str"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(yaml12_core_tag(c.text), c.yaml12_core);
    EXPECT_EQ(yaml11_tag(c.text), c.yaml11);
    EXPECT_EQ(ours(c.text), "'" + c.text + "'\n");
  }
}

// Every short text over the characters the expressions turn on: whatever the writer leaves
// plain, a reader following either set of published expressions reads back as text.
TEST(YamlWriterTest, NoReaderOfThePublishedExpressionsTakesAPlainTextForAnotherType) {
  constexpr std::string_view k_alphabet = "01_:.-+eExo";
  std::vector<std::string> texts{""};
  for (std::size_t from = 0; from < texts.size(); ++from) {
    if (texts[from].size() == 4) continue;
    for (const char c : k_alphabet) texts.push_back(texts[from] + c);
  }
  for (const std::string& seed : {std::string("1e400"), std::string("2001-12-14 21:59:43.10 -5"),
                                  std::string("2001-12-14t21:59:43.10Z"), "0o" + std::string(50, '7'),
                                  "0x" + std::string(40, 'f'), std::string(400, '9')}) {
    texts.push_back(seed);
  }
  std::size_t plain = 0;
  for (const std::string& text : texts) {
    const std::string printed = ours(text);
    if (printed != text + "\n") continue;
    ++plain;
    EXPECT_EQ(yaml11_tag(text), "str") << '"' << text << '"';
    EXPECT_EQ(yaml12_core_tag(text), "str") << '"' << text << '"';
  }
  EXPECT_NE(plain, 0U);
}

}  // namespace
}  // namespace qel
