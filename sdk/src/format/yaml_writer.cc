/*
 * Emits block-style YAML from ValueWriter calls, writing into the sink while tracking the current
 * column and whether the last output was whitespace or indentation. Each text gets an Analysis of
 * which quoting styles can hold it. requested_text_style asks for quotes where a reader could take
 * the text for another kind, and select_style settles the two against the context that key() or
 * element() set for the next scalar; context_ is reset after each scalar or collection step.
 * indent_ with the indents_ stack gives the current indentation, frames_ records whether each
 * collection was written as empty brackets, tag_ carries a variant name to the next value, and
 * finish ends the document.
 */
#include "sdk/src/format/yaml_writer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "codecs/src/utf8.h"
#include "sdk/src/text/decimal.h"
#include "sdk/src/text/float_text.h"
#include "sdk/src/text/yaml11_types.h"
#include "sdk/src/text/yaml_scalar.h"

namespace qel {
namespace {

// Each nested block level sits two spaces deeper.
constexpr int k_indent = 2;
// Keys longer than this many bytes, or holding a line break, are written in the explicit "? key"
// form.
constexpr std::size_t k_max_simple_key = 128;

bool is_printable(char32_t c) {
  // Tab, carriage return and other control characters are not printable here, so a text holding
  // them can only be double-quoted, as in "a\tb".
  return c == 0x0A || (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD && c != 0xFEFF);
}
bool is_break(char32_t c) {
  return c == '\r' || c == '\n' || c == 0x85 || c == 0x2028 || c == 0x2029;
}
// The character at `at`; ASCII, most of what is printed, without the decoder.
Utf8Char char_at(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  if (b < 0x80) return Utf8Char{b, 1, true};
  return decode_utf8(s, at);
}
// Whether `s` may hold a line break: '\r', '\n', or the first byte of NEL, LS or PS.
bool may_hold_break(std::string_view s) {
  for (const char c : s) {
    // 0xC2 and 0xE2 also begin other characters, so a true result only sends the text down the
    // slower per-character path.
    if (c == '\r' || c == '\n' || c == '\xc2' || c == '\xe2') return true;
  }
  return false;
}

// Whether a plain `text` might read back as anything but text (null, a boolean, a number, a
// timestamp, 1.1's merge and value keys): only texts that start with one of these characters can.
bool may_read_as_another_kind(std::string_view text) {
  // An empty text is always passed on to the full checks.
  if (text.empty()) return true;
  switch (text[0]) {
    case '~': case 'n': case 'N': case 't': case 'T': case 'f': case 'F': case 'y': case 'Y':
    case 'o': case 'O': case '+': case '-': case '.': case '<': case '=':
      return true;
    default:
      return text[0] >= '0' && text[0] <= '9';
  }
}

// Letters, digits and underscores only: ids, names and numbers, which need no analysis.
bool is_word(std::string_view s) {
  for (const char c : s) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) {
      return false;
    }
  }
  // An empty text is not a word, so Analysis handles it separately.
  return !s.empty();
}
bool is_blank_or_end(std::string_view s, std::size_t at) {
  if (at >= s.size()) return true;
  const char32_t c = char_at(s, at).code;
  return c == ' ' || c == '\t' || is_break(c);
}

}  // namespace

// What the emitter learns about a scalar before choosing its style.
struct YamlWriter::Analysis {
  bool multiline = false;
  bool flow_plain_allowed = false;
  bool block_plain_allowed = true;
  bool single_quoted_allowed = true;
  bool block_allowed = false;
  std::size_t length = 0;

  // An empty text keeps the defaults: block plain and single quotes allowed, flow plain and block
  // style not; select_style quotes it when it is a simple key.
  explicit Analysis(std::string_view s) : length(s.size()) {
    if (s.empty()) return;
    // A word holds no indicator, space or break, so every style applies and the character scan is
    // skipped.
    if (is_word(s)) {
      flow_plain_allowed = single_quoted_allowed = block_allowed = true;
      return;
    }
    bool block_indicators = false, flow_indicators = false, line_breaks = false,
         special = false, leading_space = false, leading_break = false, trailing_space = false,
         trailing_break = false, break_space = false, space_break = false,
         previous_space = false, previous_break = false;
    // A leading document marker would be read as the start or end of a document, so neither plain
    // style may take it.
    if (s.substr(0, 3) == "---" || s.substr(0, 3) == "...") {
      block_indicators = true, flow_indicators = true;
    }
    // Starts true so the text's start counts as a whitespace boundary; it drives the rule that a
    // "#" after whitespace opens a comment.
    bool preceded_by_whitespace = true;
    for (std::size_t i = 0; i < s.size();) {
      const Utf8Char u = char_at(s, i);
      const char32_t c = u.code;
      const bool followed_by_whitespace = is_blank_or_end(s, i + u.size);
      if (i == 0) {
        switch (c) {
          case '#': case ',': case '[': case ']': case '{': case '}': case '&': case '*':
          case '!': case '|': case '>': case '\'': case '"': case '%': case '@': case '`':
            flow_indicators = true, block_indicators = true;
            break;
          // At the start, "?" and ":" always bar flow plain but bar block plain only when
          // whitespace follows, and "-" bars both only when whitespace follows: "-1" passes here,
          // while "- x" does not.
          case '?': case ':':
            flow_indicators = true;
            if (followed_by_whitespace) block_indicators = true;
            break;
          case '-':
            if (followed_by_whitespace) flow_indicators = true, block_indicators = true;
            break;
          default:
            break;
        }
      } else {
        switch (c) {
          case ',': case '?': case '[': case ']': case '{': case '}':
            flow_indicators = true;
            break;
          // Inside the text, "a:b" may stay block plain while "a: b" may not; "#" matters only
          // after whitespace.
          case ':':
            flow_indicators = true;
            if (followed_by_whitespace) block_indicators = true;
            break;
          case '#':
            if (preceded_by_whitespace) flow_indicators = true, block_indicators = true;
            break;
          default:
            break;
        }
      }
      // Invalid UTF-8 or an unprintable character rules out every style but double quotes.
      if (!u.valid || !is_printable(c)) special = true;
      if (is_break(c)) line_breaks = true;
      const bool last = i + u.size == s.size();
      if (c == ' ') {
        if (i == 0) leading_space = true;
        if (last) trailing_space = true;
        if (previous_break) break_space = true;
        previous_space = true, previous_break = false;
      } else if (is_break(c)) {
        if (i == 0) leading_break = true;
        if (last) trailing_break = true;
        if (previous_space) space_break = true;
        previous_space = false, previous_break = true;
      } else {
        previous_space = false, previous_break = false;
      }
      preceded_by_whitespace = c == ' ' || c == '\t' || is_break(c);
      i += u.size;
    }
    multiline = line_breaks;
    flow_plain_allowed = block_plain_allowed = single_quoted_allowed = block_allowed = true;
    // Worked cases: "x " loses both plain styles and the block style, leaving single quotes; "a\n
    // b" (break then space) loses plain and single quotes but may still be a literal; "a \nb"
    // (space then break) leaves double quotes only.
    if (leading_space || leading_break || trailing_space || trailing_break) {
      flow_plain_allowed = block_plain_allowed = false;
    }
    if (trailing_space) block_allowed = false;
    if (break_space) flow_plain_allowed = block_plain_allowed = single_quoted_allowed = false;
    if (space_break || special) {
      flow_plain_allowed = block_plain_allowed = single_quoted_allowed = block_allowed = false;
    }
    if (line_breaks) flow_plain_allowed = block_plain_allowed = false;
    if (flow_indicators) flow_plain_allowed = false;
    if (block_indicators) block_plain_allowed = false;
  }
};

// The short booleans of YAML 1.1 (y, yes, n, no, on, off) in any letter case, beyond the cases
// that 1.1 names: quoted as the writer always has, since a reader that folds case reads them
// as booleans.
bool is_short_boolean_in_any_case(std::string_view text) {
  // Texts longer than three bytes cannot be one of the six words; otherwise a lowered copy is
  // compared, so "YES" and "oFf" both count.
  if (text.size() > 3) return false;
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "y" || lower == "n" || lower == "yes" || lower == "no" || lower == "on" ||
         lower == "off";
}

// Quoted: what a YAML 1.2 reader (this system's own, which keeps an infinite number as text, or
// one that follows the core schema's expressions alone) or a 1.1 reader, which many scripts
// still use, would read as anything but text.
YamlWriter::Style requested_text_style(std::string_view text) {
  // Any "\n" asks for a literal block, which select_style turns into double quotes for a simple
  // key or for a text the block style cannot hold.
  if (text.find('\n') != std::string_view::npos) return YamlWriter::Style::Literal;
  // Texts whose first character cannot start a non-text scalar, such as "hello", skip the checks
  // and may go plain; "no" reaches the checks and is single-quoted.
  if (!may_read_as_another_kind(text)) return YamlWriter::Style::Any;
  if (is_zero_padded_digits(text) || resolve_plain_scalar(text).kind != PlainScalar::Kind::Text ||
      is_yaml12_core_non_text(text) || is_yaml11_non_text(text) ||
      is_short_boolean_in_any_case(text)) {
    return YamlWriter::Style::SingleQuoted;
  }
  return YamlWriter::Style::Any;
}

// ---- low-level output

void YamlWriter::put(std::string_view bytes) {
  out_.put(bytes);
  // column_ counts bytes, not characters.
  column_ += bytes.size();
}

void YamlWriter::put_break() {
  out_.put('\n');
  column_ = 0;
}

void YamlWriter::write_indicator(std::string_view indicator, bool need_whitespace,
                                 bool is_whitespace, bool is_indention) {
  // need_whitespace inserts one space unless the last output already ended in whitespace.
  // indention_ survives only while every indicator since the line start is an indentation one,
  // such as "-".
  if (need_whitespace && !whitespace_) put(" ");
  put(indicator);
  whitespace_ = is_whitespace;
  indention_ = indention_ && is_indention;
}

void YamlWriter::write_indent() {
  // A negative indent_ means no collection is open yet, and it counts as column 0.
  const std::size_t indent = indent_ >= 0 ? static_cast<std::size_t>(indent_) : 0;
  // A new line starts unless the output already sits at or before this indentation on a line
  // holding only indentation; spaces then pad up to it, at most 32 per put.
  if (!indention_ || column_ > indent || (column_ == indent && !whitespace_)) put_break();
  static constexpr std::string_view k_spaces = "                                ";
  while (column_ < indent) put(k_spaces.substr(0, std::min(indent - column_, k_spaces.size())));
  whitespace_ = true;
  indention_ = true;
}

void YamlWriter::increase_indent(bool flow, bool indentless) {
  indents_.push_back(indent_);
  // The first collection opens at column 0, or at 2 for the indentation a scalar takes. An
  // indentless level keeps the parent's indent, so a list under a key writes its dashes at the
  // key's column.
  if (indent_ < 0) {
    indent_ = flow ? k_indent : 0;
  } else if (!indentless) {
    indent_ += k_indent;
  }
}

void YamlWriter::process_tag() {
  if (tag_.empty()) return;
  // Written as "!" plus the variant name, with each byte outside letters, digits and the listed
  // marks percent-escaped, so a space becomes "%20"; clearing tag_ applies the tag to one value
  // only.
  if (!whitespace_) put(" ");
  put("!");
  static constexpr std::string_view k_plain_tag_chars = ";/?:@&=+$,_.~*'()[]-";
  for (const char c : tag_) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
        k_plain_tag_chars.find(c) != std::string_view::npos) {
      put(std::string_view(&c, 1));
    } else {
      static constexpr char k_hex[] = "0123456789ABCDEF";
      const char escaped[3] = {'%', k_hex[u >> 4], k_hex[u & 0xF]};
      put(std::string_view(escaped, 3));
    }
  }
  whitespace_ = false;
  indention_ = false;
  tag_.clear();
}

// ---- scalars

YamlWriter::Style YamlWriter::select_style(const Analysis& a, Style style) const {
  // Any becomes plain, then falls back in steps: a multiline simple key goes to double quotes; an
  // unplain text or an empty simple key goes to single quotes; a text single quotes cannot hold
  // goes to double quotes; and a literal the block style cannot hold, or any literal key, goes to
  // double quotes.
  if (style == Style::Any) style = Style::Plain;
  if (context_.simple_key && a.multiline) style = Style::DoubleQuoted;
  if (style == Style::Plain) {
    if (!a.block_plain_allowed) style = Style::SingleQuoted;
    if (a.length == 0 && context_.simple_key) style = Style::SingleQuoted;
  }
  if (style == Style::SingleQuoted && !a.single_quoted_allowed) style = Style::DoubleQuoted;
  if (style == Style::Literal && (!a.block_allowed || context_.simple_key)) {
    style = Style::DoubleQuoted;
  }
  return style;
}

void YamlWriter::write_plain(std::string_view value) {
  // The space that separates the value from a preceding ":" or "-" is added here only for a
  // non-empty value.
  if (!whitespace_ && !value.empty()) put(" ");
  put(value);
  whitespace_ = false;
  indention_ = false;
  if (context_.root) open_ended_ = 1;
}

void YamlWriter::write_single_quoted(std::string_view value) {
  write_indicator("'", true, false, false);
  // Texts with no possible break take the fast path; otherwise each character is decoded so breaks
  // can be written as folding needs.
  if (!may_hold_break(value)) {
    // One line: the text with each quote doubled.
    for (std::size_t quote; (quote = value.find('\'')) != std::string_view::npos;) {
      put(value.substr(0, quote + 1));
      put("'");
      value.remove_prefix(quote + 1);
    }
    put(value);
    write_indicator("'", false, false, false);
    whitespace_ = false;
    indention_ = false;
    return;
  }
  bool breaks = false;
  for (std::size_t i = 0; i < value.size();) {
    const Utf8Char u = decode_utf8(value, i);
    const std::string_view bytes = value.substr(i, u.size);
    if (is_break(u.code)) {
      // In a quoted scalar a single line break folds to a space, so the first "\n" of a run writes
      // an extra empty line and each later one a line of its own; other break characters go out
      // raw with the column reset.
      if (!breaks && u.code == '\n') put_break();
      if (u.code == '\n') {
        put_break();
      } else {
        out_.put(bytes);
        column_ = 0;
      }
      indention_ = true;
      breaks = true;
    } else {
      // The first character after breaks is indented to the scalar's level.
      if (breaks) write_indent();
      put(u.code == '\'' ? std::string_view("''") : bytes);
      indention_ = false;
      breaks = false;
    }
    i += u.size;
  }
  if (breaks) write_indent();
  write_indicator("'", false, false, false);
  whitespace_ = false;
  indention_ = false;
}

std::string yaml_double_quoted(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < value.size();) {
    const Utf8Char u = char_at(value, i);
    const char32_t c = u.code;
    // Escaped: what is not printable, every line break (a reader folds or normalises a raw
    // one, NEL to a space among them), the byte-order mark, the quote and the backslash.
    if (!u.valid || !is_printable(c) || c == 0xFEFF || is_break(c) || c == '"' || c == '\\') {
      out += '\\';
      switch (c) {
        case 0x00: out += '0'; break;
        case 0x07: out += 'a'; break;
        case 0x08: out += 'b'; break;
        case 0x09: out += 't'; break;
        case 0x0A: out += 'n'; break;
        case 0x0B: out += 'v'; break;
        case 0x0C: out += 'f'; break;
        case 0x0D: out += 'r'; break;
        case 0x1B: out += 'e'; break;
        case 0x22: out += '"'; break;
        case 0x5C: out += '\\'; break;
        case 0x85: out += 'N'; break;
        case 0xA0: out += '_'; break;
        case 0x2028: out += 'L'; break;
        case 0x2029: out += 'P'; break;
        default: {
          const int width = c <= 0xFF ? 2 : c <= 0xFFFF ? 4 : 8;
          out += width == 2 ? 'x' : width == 4 ? 'u' : 'U';
          for (int k = (width - 1) * 4; k >= 0; k -= 4) {
            const unsigned digit = (c >> k) & 0x0F;
            out += static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
          }
        }
      }
    } else {
      out += value.substr(i, u.size);
    }
    i += u.size;
  }
  out += '"';
  return out;
}

void YamlWriter::write_double_quoted(std::string_view value) {
  // Unlike write_plain, the separating space is added even for an empty text.
  if (!whitespace_) put(" ");
  put(yaml_double_quoted(value));
  whitespace_ = false;
  indention_ = false;
}

void YamlWriter::write_literal(std::string_view value) {
  write_indicator("|", true, false, false);
  // Block scalar hints: an explicit indentation when the text starts with a blank or a break,
  // and the chomping that keeps exactly the text's trailing line breaks.
  if (!value.empty() && (value[0] == ' ' || is_break(decode_utf8(value, 0).code))) {
    // An explicit indentation indicator is written when the text's first line starts with a space
    // or a break, which a reader could not otherwise tell apart from indentation.
    write_indicator("2", false, false, false);
  }
  open_ended_ = 0;
  const auto ends_with_break = [](std::string_view s) {
    // Backs up over UTF-8 continuation bytes to the last character's first byte, and reports
    // whether that character is a break and where it starts; it is never called on an empty text.
    std::size_t at = s.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return std::pair{is_break(decode_utf8(s, at).code), at};
  };
  const char* chomp = nullptr;
  // No trailing break strips ("|-"), and exactly one keeps the default clip ("|"). Two breaks, or
  // a text that is only a break, keep them all ("|+") and mark the document open-ended for finish.
  // So "a" gives |-, "a\n" gives |, and "a\n\n" gives |+.
  if (value.empty()) {
    chomp = "-";
  } else if (auto [brk, at] = ends_with_break(value); !brk) {
    chomp = "-";
  } else if (at == 0 || ends_with_break(value.substr(0, at)).first) {
    chomp = "+";
    open_ended_ = 2;
  }
  if (chomp != nullptr) write_indicator(chomp, false, false, false);
  put_break();
  indention_ = true;
  whitespace_ = true;
  // The break after the header counts as a preceding break, so the first line is indented too.
  bool breaks = true;
  for (std::size_t i = 0; i < value.size();) {
    const Utf8Char u = decode_utf8(value, i);
    if (is_break(u.code)) {
      if (u.code == '\n') {
        put_break();
      } else {
        out_.put(value.substr(i, u.size));
        column_ = 0;
      }
      indention_ = true;
      breaks = true;
    } else {
      if (breaks) write_indent();
      put(value.substr(i, u.size));
      indention_ = false;
      breaks = false;
    }
    i += u.size;
  }
}

Status YamlWriter::scalar(std::string_view value, Style requested) {
  return scalar(value, requested, Analysis(value));
}

Status YamlWriter::scalar(std::string_view value, Style requested, const Analysis& analysis) {
  // The style is chosen before the tag is written. The indentation raised here is where
  // continuation lines and literal lines go, and it is dropped again after the value.
  const Style style = select_style(analysis, requested);
  process_tag();
  increase_indent(true, false);
  switch (style) {
    case Style::SingleQuoted: write_single_quoted(value); break;
    case Style::DoubleQuoted: write_double_quoted(value); break;
    case Style::Literal: write_literal(value); break;
    default: write_plain(value); break;
  }
  indent_ = indents_.back();
  indents_.pop_back();
  // Resetting context_ limits a key's or an element's context to the one scalar after it.
  context_ = {};
  return out_.status();
}

// Used for null, booleans and numbers, whose plain form is meant to read back as that kind, so no
// analysis or quoting applies.
Status YamlWriter::plain_scalar(std::string_view value) {
  // What `scalar` does for a text that stands plain; the indentation it opens is not used.
  process_tag();
  write_plain(value);
  context_ = {};
  return out_.status();
}

// ---- collections

Status YamlWriter::collection_start(std::size_t size, char open, char close, bool sequence) {
  process_tag();
  // An empty collection is written at once as flow brackets, "[]" or "{}", and its frame is marked
  // so that collection_end pops no indentation.
  if (size == 0) {
    const char brackets[2] = {open, close};
    write_indicator(std::string_view(brackets, 1), true, true, false);
    write_indicator(std::string_view(brackets + 1, 1), false, false, false);
    frames_.push_back(true);
  } else {
    // A list given as a key's value, once the line has moved past indentation, is indentless and
    // gives "key:\n- a". After "- ", indention_ still holds, so a nested list stays on the dash's
    // line as "- - a".
    increase_indent(false, sequence && context_.mapping && !indention_);
    frames_.push_back(false);
  }
  context_ = {};
  return out_.status();
}

Status YamlWriter::collection_end() {
  if (!frames_.back()) {
    indent_ = indents_.back();
    indents_.pop_back();
  }
  frames_.pop_back();
  context_ = {};
  return out_.status();
}

Status YamlWriter::key(std::string_view name) {
  write_indent();
  const Analysis analysis(name);
  // A simple key is written as "name:" with its scalar in simple-key context; a long or multiline
  // key uses "? " and puts the ":" on a line of its own.
  if (!analysis.multiline && analysis.length <= k_max_simple_key) {
    context_ = {false, false, true, true};
    QEL_TRY(scalar(name, requested_text_style(name), analysis));
    write_indicator(":", false, false, false);
  } else {
    write_indicator("?", true, false, true);
    context_ = {false, false, true, false};
    QEL_TRY(scalar(name, requested_text_style(name), analysis));
    write_indent();
    write_indicator(":", true, false, true);
  }
  // The value that follows sees a mapping context, which lets a list value be indentless.
  context_ = {false, false, true, false};
  return out_.status();
}

Status YamlWriter::finish() {
  write_indent();
  // After a literal kept with "|+", the "..." marker closes the document on its own line;
  // otherwise only the last line is ended.
  if (open_ended_ == 2) {
    write_indicator("...", true, false, false);
    write_indent();
  }
  return out_.status();
}

Status YamlWriter::begin_record(std::string_view, std::size_t size) {
  return collection_start(size, '{', '}', false);
}
Status YamlWriter::field(std::string_view name) { return key(name); }
Status YamlWriter::end_record() { return collection_end(); }
Status YamlWriter::begin_list(std::size_t size) { return collection_start(size, '[', ']', true); }
Status YamlWriter::element() {
  write_indent();
  write_indicator("-", true, false, true);
  context_ = {false, true, false, false};
  return out_.status();
}
Status YamlWriter::end_list() { return collection_end(); }
Status YamlWriter::begin_tuple(std::size_t size) { return begin_list(size); }
Status YamlWriter::end_tuple() { return end_list(); }
Status YamlWriter::begin_map(std::size_t size) { return begin_record({}, size); }
Status YamlWriter::map_key(std::string_view key_text) { return key(key_text); }
Status YamlWriter::end_map() { return end_record(); }
Status YamlWriter::none() { return plain_scalar("null"); }
// An optional value is written bare, so Some(x) and x look alike, and only none() gives "null".
Status YamlWriter::begin_some() { return {}; }
Status YamlWriter::end_some() { return {}; }
Status YamlWriter::unit_variant(const VariantName& variant) { return text(variant.name); }
Status YamlWriter::begin_newtype_variant(const VariantName& variant) {
  // The name becomes a tag on the next scalar or collection, so a member carrying 2 is written as
  // "!Name 2".
  tag_ = std::string(variant.name);
  return {};
}
Status YamlWriter::end_newtype_variant() { return {}; }
Status YamlWriter::begin_struct_variant(const VariantName& variant, std::size_t size) {
  // With a size of 0, a struct variant comes out as "!Name {}".
  tag_ = std::string(variant.name);
  return begin_record(variant.name, size);
}
Status YamlWriter::end_struct_variant() { return end_record(); }
Status YamlWriter::text(std::string_view value) {
  return scalar(value, requested_text_style(value));
}
Status YamlWriter::unsigned_integer(std::uint64_t value) {
  return plain_scalar(DecimalText(value).view());
}
Status YamlWriter::signed_integer(std::int64_t value) {
  return plain_scalar(DecimalText(value).view());
}
Status YamlWriter::boolean(bool value) { return plain_scalar(value ? "true" : "false"); }
Status YamlWriter::floating(double value) {
  // Non-finite values use YAML's .nan, .inf and -.inf spellings.
  if (std::isnan(value)) return plain_scalar(".nan");
  if (std::isinf(value)) return plain_scalar(value > 0 ? ".inf" : "-.inf");
  return plain_scalar(format_float_shortest(value));
}
Status YamlWriter::fail(std::string message) { return text_error(std::move(message)); }

}  // namespace qel
