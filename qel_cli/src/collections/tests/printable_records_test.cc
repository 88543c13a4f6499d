// Roles, role bindings, account metadata and account sets as they print in every format, and
// their conversions from wire and domain records.

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include <google/protobuf/util/message_differencer.h>

#include "golden.h"
#include "qel_cli/src/collections/account_sets.h"
#include "qel_cli/src/collections/accounts.h"
#include "qel_cli/src/collections/role_bindings.h"
#include "qel_cli/src/collections/roles.h"
#include "qel_cli/src/collections/rule_args.h"
#include "qel_cli/src/collections/rule_lists.h"
#include "qel_cli/src/collections/timestamps.h"
#include "rule_fixtures.h"
#include "sdk/model/model.pb.h"
#include "sdk/rbac.pb.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/pretty_print.h"
#include "sdk/src/types/role.h"
#include "sdk/src/types/role_binding.h"

namespace qel::collections {
namespace {

// The 16-byte id shared by the wire fixtures; IdsByLength shows that 16 bytes print in hyphenated
// form.
const std::string k_uuid_bytes("\x3f\x2e\x1d\x0c\xfb\xea\x4d\x9c\x8b\x7a\x69\x58\x47\x36\x25\x14", 16);

// The wire rule comes from parsing a command-line rule text, so this fixture follows whatever
// to_rbac_rule makes of an action permission, a when clause, a type and an instance.
sdk::Rule wire_rule() {
  auto rule = *roles::RuleArgs::from_str(
      "rule -c roles -p Read -p Update:set_issuance_limit --when 'amount > 5' --types "
      "flag=BOOL -i 3f2e1d0c-fbea-4d9c-8b7a-695847362514");
  return rule.to_rbac_rule();
}

// A role with one parsed rule and one hand-built Deny rule whose instance keys are a string and
// raw bytes. Owner and creator are raw bytes, the description holds double quotes that JSON output
// must escape, and the one label is a map entry.
sdk::Role wire_role() {
  sdk::Role role;
  role.set_id(k_uuid_bytes);
  role.set_owner("\x01\x02\x03");
  role.set_name("auditors");
  role.set_description("reads, \"mostly\"");
  *role.add_rules() = wire_rule();
  sdk::Rule deny;
  deny.set_effect(sdk::Rule::DENY);
  deny.set_collection("banks");
  deny.add_permissions("Delete");
  deny.add_instance_keys()->set_string_value("x");
  deny.add_instance_keys()->set_bytes_value("\x01\xab");
  *role.add_rules() = deny;
  role.set_created_at(1'700'000'000'123'456);
  // This value is the first whose year needs five digits, per CalendarTexts.
  role.set_updated_at(253'402'300'800'000'000);
  role.set_created_by("\xff\xfe");
  role.set_immutable(true);
  (*role.mutable_labels())["team"] = "risk";
  return role;
}

// A binding with two expressions on the same collection and one attribute of each value kind. The
// uint, float, int and string attributes all hold some form of 5, so the printed forms show
// whether the kind is kept.
sdk::RoleBinding wire_binding() {
  sdk::RoleBinding b;
  b.set_id(k_uuid_bytes);
  b.set_name("ops");
  b.set_role(std::string("\x01\x02\x03", 3));
  b.add_subjects("\x01\x02");
  b.add_subjects("\x03");
  auto* e = b.add_expressions();
  e->set_collection("roles");
  e->set_expression("old");
  e = b.add_expressions();
  e->set_collection("roles");
  e->set_expression("subject.level > 2");
  b.set_is_universal(false);
  b.set_owner("\x05");
  b.set_created_at(1'700'000'000'999'999);
  b.set_updated_at(0);
  b.set_expires_at(1'700'000'000'999);
  (*b.mutable_labels())["env"] = "prod";
  auto* a = b.add_attributes();
  a->set_name("level");
  a->mutable_value()->set_uint_value(5);
  a = b.add_attributes();
  a->set_name("ratio");
  a->mutable_value()->set_float_value(5.0);
  a = b.add_attributes();
  a->set_name("neg");
  a->mutable_value()->set_int_value(-5);
  a = b.add_attributes();
  a->set_name("ok");
  a->mutable_value()->set_bool_value(true);
  a = b.add_attributes();
  a->set_name("tag");
  a->mutable_value()->set_string_value("5");
  return b;
}

// The image URL holds a comma and double quotes, which CSV output must quote and JSON output must
// escape.
sdk::model::AccountMetadata wire_metadata() {
  sdk::model::AccountMetadata m;
  m.set_id(k_uuid_bytes);
  m.set_owner("\x01\x02\x03");
  m.set_name("Alice");
  m.set_profile_image_url("https://img.example/a,\"b\".png");
  m.set_isin("US0000000000");
  m.set_dti("D");
  m.set_issuer_bank_id("B");
  return m;
}

// A 16-byte raw account id used as the set's only account. ConversionFailures shows that a 15-byte
// cut of it is refused for its length.
const std::string k_leaf("\x01\x80\x00\x02\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x03", 16);

// With with_accounts false the set has only its id. Otherwise it also gets an owner and the one
// leaf id.
sdk::model::AccountSet wire_set(bool with_accounts) {
  sdk::model::AccountSet s;
  s.set_id(k_uuid_bytes);
  if (with_accounts) {
    s.set_owner("\x01");
    s.add_accounts(k_leaf);
  }
  return s;
}

// A golden file base name paired with a closure that converts a stored wire record and prints it
// in a given format, so one loop covers single records and lists.
struct PrintableCase {
  std::string name;
  std::function<PrintResult(ByteTarget&, Format)> print;
};

template <class T, class W>
PrintableCase case_of(std::string name, W wire) {
  // The wire record is captured by value and converted on every call, so each format starts from
  // the same record. A conversion failure is reported with its message.
  return {std::move(name), [wire](ByteTarget& out, Format format) {
            auto record = T::try_from(wire);
            EXPECT_TRUE(record) << record.error().message;
            return print_to(out, *record, format);
          }};
}

template <class T, class W>
PrintableCase list_case(std::string name, std::vector<W> wires) {
  // Converts every wire record and prints the whole vector, so list layout is covered; roles_none
  // covers the empty list.
  return {std::move(name), [wires](ByteTarget& out, Format format) {
            std::vector<T> records;
            for (const W& w : wires) records.push_back(*T::try_from(w));
            return print_to(out, records, format);
          }};
}

TEST(PrintableRecordsTest, EveryFormat) {
  const PrintableCase cases[] = {
      case_of<roles::Role>("role", wire_role()),
      case_of<roles::Role>("role_empty", sdk::Role{}),
      list_case<roles::Role>("roles", std::vector<sdk::Role>{wire_role(), sdk::Role{}}),
      list_case<roles::Role>("roles_none", std::vector<sdk::Role>{}),
      case_of<role_bindings::RoleBinding>("role_binding", wire_binding()),
      case_of<role_bindings::RoleBinding>("role_binding_empty", sdk::RoleBinding{}),
      list_case<role_bindings::RoleBinding>("role_bindings",
                                            std::vector<sdk::RoleBinding>{wire_binding()}),
      case_of<accounts::AccountMetadata>("account_metadata", wire_metadata()),
      case_of<accounts::AccountMetadata>("account_metadata_empty", sdk::model::AccountMetadata{}),
      case_of<account_sets::AccountSet>("account_set", wire_set(true)),
      case_of<account_sets::AccountSet>("account_set_bare", wire_set(false)),
  };
  // Each case is printed in every golden format. The text and the print result are joined into one
  // golden text under records/<name>.<extension>, and the trace names that file when a comparison
  // fails.
  for (const PrintableCase& c : cases) {
    for (const auto& f : test_support::k_golden_formats) {
      SCOPED_TRACE(c.name + "." + std::string(f.extension));
      test_support::StringTarget out;
      const PrintResult result = c.print(out, f.format);
      QEL_EXPECT_GOLDEN("records/" + c.name + "." + std::string(f.extension),
                        test_support::printed_golden(out.text, result));
    }
  }
  QEL_SKIP_IF_ACCEPTING();
}

// Converting wire to qel::Role or qel::RoleBinding and then to the printable type must print the
// same JSON as converting the wire record directly.
TEST(PrintableRecordsTest, DomainRecordsPrintAsTheirWireRecords) {
  const auto print_json = [](const auto& record) {
    test_support::StringTarget out;
    EXPECT_TRUE(print_to(out, record, Format::Json));
    return out.text;
  };
  EXPECT_EQ(print_json(*roles::Role::try_from(*qel::Role::try_from(wire_role()))),
            print_json(*roles::Role::try_from(wire_role())));
  EXPECT_EQ(print_json(*role_bindings::RoleBinding::try_from(
                *qel::RoleBinding::try_from(wire_binding()))),
            print_json(*role_bindings::RoleBinding::try_from(wire_binding())));
}

TEST(PrintableRecordsTest, ConversionFailures) {
  sdk::Role bad_type = wire_role();
  (*bad_type.mutable_rules(0)->mutable_types())["x"] = static_cast<sdk::Rule::Ty>(12);
  EXPECT_EQ(roles::Role::try_from(bad_type).error().message,
            "unexpected Ty: unknown enumeration value 12");
  (*bad_type.mutable_rules(0)->mutable_types())["x"] = static_cast<sdk::Rule::Ty>(-1);
  EXPECT_EQ(roles::Role::try_from(bad_type).error().message,
            "unexpected Ty: unknown enumeration value -1");
  sdk::Rule odd_effect;
  odd_effect.set_effect(static_cast<sdk::Rule::Effect>(2));
  EXPECT_EQ(roles::Rule::try_from(odd_effect)->effect, "Allow");
  sdk::Rule empty_when;
  empty_when.set_when("");
  EXPECT_EQ(roles::Rule::try_from(empty_when)->when, "");

  // An attribute with a name but no value message is an error naming the attribute. A value
  // message with no kind set gives a separate error.
  sdk::RoleBinding missing = wire_binding();
  missing.add_attributes()->set_name("lonely");
  EXPECT_EQ(role_bindings::RoleBinding::try_from(missing).error().message,
            "missing value for attribute 'lonely'");
  sdk::RoleBinding unset = wire_binding();
  unset.add_attributes()->mutable_value();
  EXPECT_EQ(role_bindings::RoleBinding::try_from(unset).error().message,
            "attribute value was not provided");
  // A cleared expiry prints as empty text while an explicit zero prints as the epoch, so presence
  // decides, not the value.
  sdk::RoleBinding no_expiry = wire_binding();
  no_expiry.clear_expires_at();
  EXPECT_EQ(role_bindings::RoleBinding::try_from(no_expiry)->expires_at, "");
  no_expiry.set_expires_at(0);
  EXPECT_EQ(role_bindings::RoleBinding::try_from(no_expiry)->expires_at, "1970-01-01T00:00:00 UTC");

  // The 15-byte account added after the valid leaf makes the whole set fail on length.
  sdk::model::AccountSet short_account = wire_set(true);
  short_account.add_accounts(k_leaf.substr(0, 15));
  short_account.add_accounts(std::string(15, '\x08') + "\x08");
  EXPECT_EQ(account_sets::AccountSet::try_from(short_account).error().message,
            "invalid length for raw ID byte slice");
  sdk::model::AccountSet deep = wire_set(false);
  // This account id is 16 bytes, so it passes the length check, but it is refused for depth, per
  // the message.
  deep.add_accounts(std::string(15, '\0') + "\x08");
  EXPECT_EQ(account_sets::AccountSet::try_from(deep).error().message,
            "maximum account ID depth exceeded");
  sdk::model::AccountSet odd_id;
  // A 15-byte set id does not fail conversion; per the expectation it prints as the all-zeros uuid
  // text. Role ids differ, as IdsByLength shows.
  odd_id.set_id(k_uuid_bytes.substr(0, 15));
  EXPECT_EQ(format_uuid(account_sets::AccountSet::try_from(odd_id)->id),
            "00000000-0000-0000-0000-000000000000");
}

// Role ids print hyphenated only at 16 bytes. At 15 or 17 bytes they print as unbroken lower-case
// hex, and an empty id prints as empty text.
TEST(PrintableRecordsTest, IdsByLength) {
  const auto role_id = [](std::string bytes) {
    sdk::Role role;
    role.set_id(std::move(bytes));
    return roles::Role::try_from(role)->id.to_string();
  };
  EXPECT_EQ(role_id(k_uuid_bytes), "3f2e1d0c-fbea-4d9c-8b7a-695847362514");
  EXPECT_EQ(role_id(k_uuid_bytes.substr(0, 15)), "3f2e1d0cfbea4d9c8b7a6958473625");
  EXPECT_EQ(role_id(k_uuid_bytes + "\x01"), "3f2e1d0cfbea4d9c8b7a695847362514" "01");
  EXPECT_EQ(role_id(""), "");
}

// format_timestamp takes microseconds and drops the fraction: ...123'456 and ...999'999 give the
// same second. 1'700'000'000'000 read as microseconds lands only days after the epoch, so
// millisecond values go through format_timestamp_ms. Years above 9999 take a leading plus.
TEST(TimestampsTest, CalendarTexts) {
  struct TimeCase {
    std::uint64_t micros;
    std::string_view want;
  };
  const TimeCase cases[] = {
      {0, "1970-01-01T00:00:00 UTC"},
      {1'700'000'000'123'456, "2023-11-14T22:13:20 UTC"},
      {1'700'000'000'999'999, "2023-11-14T22:13:20 UTC"},
      {1'700'000'000'000, "1970-01-20T16:13:20 UTC"},
      {951'782'400'000'000, "2000-02-29T00:00:00 UTC"},
      {253'402'300'799'000'000, "9999-12-31T23:59:59 UTC"},
      {253'402'300'800'000'000, "+10000-01-01T00:00:00 UTC"},
      {8'210'298'412'799'999'999, "+262143-12-31T23:59:59 UTC"},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.micros);
    EXPECT_EQ(format_timestamp(c.micros), c.want);
  }
  EXPECT_EQ(format_timestamp_ms(1'700'000'000'999), "2023-11-14T22:13:20 UTC");
  // In both cases here the millisecond form gives the same text as format_timestamp on the value
  // times 1000.
  EXPECT_EQ(format_timestamp_ms(8'210'298'412'799'999), "+262143-12-31T23:59:59 UTC");
  // Beyond the calendar's range the text stays well-formed rather than wrapping.
  EXPECT_FALSE(format_timestamp(std::numeric_limits<std::uint64_t>::max()).empty());
}

// A rule written on the command line reaches the wire, prints, is written for the editor and
// read back into the same wire rule.
TEST(PrintableRecordsTest, RoundTripFromRuleTextToWireAndBack) {
  // Each text is parsed, put on the wire, converted to the printable Rule, and rebuilt the way the
  // editor does. The rebuilt rule is written as YAML and read back, and the reread wire rule must
  // equal the original.
  const std::string texts[] = {
      "rule -c roles -p Read -p Update -p Delete",
      "rule -c ledger-accounts -p Transact:pay -e Deny --when 'amount > 5' --types amount=U64 "
      "--types ok=BOOL --types name=STRING -i 3f2e1d0c-fbea-4d9c-8b7a-695847362514",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const roles::RuleArgs args = *roles::RuleArgs::from_str(text);
    const sdk::Rule wire = args.to_rbac_rule();
    const roles::Rule printed = *roles::Rule::try_from(wire);
    EXPECT_EQ(printed.collection, args.collection);
    // The printed rule, as the editor would rebuild it, back through YAML.
    roles::RuleArgs from_print = roles::rule_of(printed.collection, printed.permissions,
                                                printed.effect == "Deny" ? roles::Effect::Deny
                                                                         : roles::Effect::Allow);
    // when is copied only when the wire rule has one, so an unset when stays distinct from an
    // empty one. Empty types or instances leave their optionals unset, as the parser does without
    // those flags.
    if (wire.has_when()) from_print.when = printed.when;
    if (!printed.types.empty()) {
      from_print.types.emplace();
      for (const auto& [name, ty] : printed.types) from_print.types->emplace_back(name, ty);
    }
    if (!printed.instance_keys.empty()) {
      from_print.instances.emplace();
      for (const auto& key : printed.instance_keys) {
        // Instance keys print as uuid texts and are parsed back to bytes here; the parse is
        // expected to succeed for them.
        from_print.instances->push_back(*parse_uuid(key));
      }
    }
    auto reread = roles::rules_from_yaml(roles::rules_to_yaml({from_print}));
    ASSERT_TRUE(reread) << reread.error().message;
    ASSERT_EQ(reread->size(), 1u);
    // MessageDifferencer::Equals compares every field, including whether when is present.
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals((*reread)[0].to_rbac_rule(), wire));
  }
}

}  // namespace
}  // namespace qel::collections
