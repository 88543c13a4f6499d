// The JSON reading of rule lists, in text order, with a streaming reader's places.

#include <array>

#include "codecs/src/uuid.h"
#include "qel_cli/src/collections/json_tokens.h"
#include "qel_cli/src/collections/rule_lists.h"

namespace qel::collections::roles {
namespace {

using Kind = JsonToken::Kind;
template <class T>
using Read = tl::expected<T, JsonFault>;

// The index of each name is used three ways: as its position in the array form of a rule, as the
// case in field(), and as the slot in rule_object's seen flags. Indexes 0 and 1 are required in
// the object form.
constexpr std::array<std::string_view, 6> k_fields = {"collection", "permissions", "effect",
                                                      "when",       "types",       "instances"};

// Reads rule lists by recursive descent over JsonCursor tokens, peeking before it takes. The
// cursor is held by reference and must outlive the reader. Every fault is returned, not thrown,
// and ends the whole reading.
class RuleListReader {
 public:
  explicit RuleListReader(JsonCursor& in) : in_(in) {}

  // The top level must be an array; each item is read as a rule in object or array form.
  Read<std::vector<RuleArgs>> rules() {
    return list<RuleArgs>("a sequence", [&] { return rule(); });
  }

 private:
  // A JSON array of items read by `item`; the fault of an item gets the list's place.
  template <class T, class ItemFn>
  Read<std::vector<T>> list(std::string_view expected, ItemFn item) {
    // Anything but '[' fails with the expected name, for example "a sequence", without consuming
    // the token.
    if (in_.peek().kind != Kind::BeginArray) return fail(expected);
    in_.take();
    std::vector<T> out;
    while (in_.peek().kind != Kind::EndArray) {
      // A tokenizer error in the middle of the list becomes a syntax fault before the item reader
      // is tried.
      if (in_.peek().kind == Kind::Error) return tl::unexpected(JsonCursor::syntax_fault(in_.peek()));
      auto v = item();
      // The item's fault is passed through in_.placed with ']' so it gets its place within this
      // list.
      if (!v) return tl::unexpected(in_.placed(std::move(v.error()), ']'));
      out.push_back(std::move(*v));
    }
    // Consumes the closing ']' that ended the loop.
    in_.take();
    return out;
  }

  tl::unexpected<JsonFault> fail(std::string_view expected) {
    return tl::unexpected(in_.invalid_type(expected));
  }

  Read<std::string> text(std::string_view expected = "a string") {
    if (in_.peek().kind != Kind::String) return fail(expected);
    return in_.take().text;
  }

  template <class T, class ReadFn>
  Read<std::optional<T>> optional(ReadFn read) {
    // A JSON null gives an empty optional; any other value goes to read. A null for when, types or
    // instances therefore leaves the same state as a missing key.
    if (in_.peek().kind == Kind::Null) {
      in_.take();
      return std::optional<T>();
    }
    auto v = read();
    if (!v) return tl::unexpected(std::move(v.error()));
    return std::optional<T>(std::move(*v));
  }

  // A choice member named by a string, or by the only key of an object whose value is null.
  template <class E>
  Read<E> choice_member() {
    // The names of all members are collected so that an unknown name can be reported along with
    // the list of valid ones.
    const auto& d = description_of<E>;
    std::array<std::string_view, d.alts.size()> names;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = d.alts[i].name;
    const auto by_name = [&](const std::string& name) -> Read<E> {
      for (const auto& alt : d.alts) {
        if (alt.name == name) return alt.value;
      }
      return tl::unexpected(JsonFault{ReadMessages().unknown_variant(name, names), {}});
    };
    const Kind kind = in_.peek().kind;
    if (kind == Kind::Error) return tl::unexpected(JsonCursor::syntax_fault(in_.peek()));
    // Two forms are accepted: "Deny" and {"Deny": null}. {"Deny": 1} fails as "unit". {"Deny":
    // null, "x": 0} fails with "expected value" at the second key.
    if (kind == Kind::String) return by_name(in_.take().text);
    if (kind != Kind::BeginObject) return tl::unexpected(in_.peek_fault("expected value"));
    in_.take();
    if (in_.peek().kind != Kind::Key) return tl::unexpected(in_.peek_fault("expected value"));
    auto value = by_name(in_.take().text);
    if (!value) return value;
    if (in_.peek().kind != Kind::Null) return fail("unit");
    in_.take();
    if (in_.peek().kind != Kind::EndObject) {
      return tl::unexpected(JsonFault{"expected value", in_.peek().start});
    }
    in_.take();
    return value;
  }

  // A (name, type) pair: an array of exactly two items.
  Read<TypeEntry> type_entry() {
    // For example ["amount", "U64"] takes text names, so it is "Bool", not "BOOL". [] fails with
    // length 0 and ["amount"] with length 1. Items after the second are left to end_list.
    constexpr std::string_view expected = "a tuple of size 2";
    if (in_.peek().kind != Kind::BeginArray) return fail(expected);
    in_.take();
    const auto short_by = [&](std::size_t count) -> tl::unexpected<JsonFault> {
      return tl::unexpected(in_.placed(
          {ReadMessages().invalid_length(count, expected), {}}, ']'));
    };
    if (in_.peek().kind == Kind::EndArray) return short_by(0);
    auto name = text();
    if (!name) return tl::unexpected(in_.placed(std::move(name.error()), ']'));
    if (in_.peek().kind == Kind::EndArray) return short_by(1);
    auto ty = choice_member<Ty>();
    if (!ty) return tl::unexpected(in_.placed(std::move(ty.error()), ']'));
    if (auto fault = in_.end_list()) return tl::unexpected(std::move(*fault));
    return TypeEntry{std::move(*name), *ty};
  }

  Read<Uuid> instance() {
    // The UUID's text is parsed here. A parse failure is placed at the end of the string token.
    if (in_.peek().kind != Kind::String) return fail("a formatted UUID string");
    const JsonToken& t = in_.take();
    auto uuid = parse_uuid(t.text);
    if (!uuid) return tl::unexpected(JsonFault{"UUID parsing failed: " + uuid.error().message, t.end});
    return *uuid;
  }

  // Reads the value of field `index` into `r`.
  tl::expected<void, JsonFault> field(RuleArgs& r, std::size_t index) {
    // Moves a successful value into its field; a fault is passed on unchanged and the field is
    // left as it was.
    const auto take = [](auto v, auto& into) -> tl::expected<void, JsonFault> {
      if (!v) return tl::unexpected(std::move(v.error()));
      into = std::move(*v);
      return {};
    };
    switch (index) {
      case 0: return take(text(), r.collection);
      case 1: return take(list<std::string>("a sequence", [&] { return text(); }), r.permissions);
      case 2: return take(choice_member<Effect>(), r.effect);
      case 3: return take(optional<std::string>([&] { return text(); }), r.when);
      case 4:
        return take(optional<std::vector<TypeEntry>>([&] {
                      return list<TypeEntry>("a sequence", [&] { return type_entry(); });
                    }),
                    r.types);
      // Reached only for index 5 (instances); callers pass indexes 0 to 5.
      default:
        return take(optional<std::vector<Uuid>>([&] {
                      return list<Uuid>("a sequence", [&] { return instance(); });
                    }),
                    r.instances);
    }
  }

  Read<RuleArgs> rule() {
    // The only token kinds that can start a rule are '{' and '['; anything else is "struct
    // RuleArgs".
    const Kind kind = in_.peek().kind;
    if (kind == Kind::BeginObject) return rule_object();
    if (kind == Kind::BeginArray) return rule_sequence();
    return fail("struct RuleArgs");
  }

  Read<RuleArgs> rule_object() {
    in_.take();
    RuleArgs r;
    // Unknown keys are skipped together with their values. A known key that appears twice fails
    // with duplicate_field, even when both values are the same.
    std::array<bool, k_fields.size()> seen{};
    const auto fault = [&](JsonFault f) { return tl::unexpected(in_.placed(std::move(f), '}')); };
    while (in_.peek().kind == Kind::Key) {
      const std::string key = in_.take().text;
      std::size_t index = 0;
      while (index < k_fields.size() && k_fields[index] != key) ++index;
      if (index == k_fields.size()) {
        in_.skip_value();
        continue;
      }
      if (seen[index]) return fault({ReadMessages().duplicate_field(key), {}});
      seen[index] = true;
      if (auto s = field(r, index); !s) return fault(std::move(s.error()));
    }
    // The key loop stops at the first token that is not a key; a tokenizer error there is a syntax
    // fault.
    if (in_.peek().kind == Kind::Error) return tl::unexpected(JsonCursor::syntax_fault(in_.peek()));
    // Only collection and permissions must be present. Effect stays Allow, and when, types and
    // instances stay nullopt.
    for (std::size_t required : {0, 1}) {
      if (!seen[required]) return fault({ReadMessages().missing_field(k_fields[required]), {}});
    }
    in_.take();
    return r;
  }

  // The six fields in order; only the effect may be left off when the array ends early.
  Read<RuleArgs> rule_sequence() {
    in_.take();
    RuleArgs r;
    for (std::size_t index = 0; index < k_fields.size(); ++index) {
      if (in_.peek().kind == Kind::EndArray) {
        if (index == 2) continue;
        return tl::unexpected(in_.placed(
            {ReadMessages().invalid_length(index, "struct RuleArgs with 6 elements"), {}}, ']'));
      }
      // Each field's fault gets the array's place, the same way list items do.
      if (auto s = field(r, index); !s) return tl::unexpected(in_.placed(std::move(s.error()), ']'));
    }
    // end_list closes the array of six; its fault already carries a place.
    if (auto fault = in_.end_list()) return tl::unexpected(std::move(*fault));
    return r;
  }

  JsonCursor& in_;
};

}  // namespace

TextResult<std::vector<RuleArgs>> rules_from_json(std::string_view text) {
  // The whole text is tokenized first; the cursor then walks the tokens and keeps what to_error
  // needs to place a fault.
  JsonCursor in(text, read_json_tokens(text));
  auto rules = RuleListReader(in).rules();
  // A fault from the reader becomes a TextError through the cursor, which adds the place.
  if (!rules) return tl::unexpected(in.to_error(rules.error()));
  // Anything after the closing ']' of the list fails the whole reading.
  if (auto fault = in.end_text()) return tl::unexpected(in.to_error(*fault));
  return std::move(*rules);
}

}  // namespace qel::collections::roles
