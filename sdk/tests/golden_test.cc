// Byte-exact output of every format for representative records (QEL_ACCEPT=1 rewrites).

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "golden.h"
#include "sdk/src/format/debug_form.h"
#include "sdk/src/format/pretty_print.h"
#include "test_records.h"

namespace qel::fixtures {
namespace {

using qel::test_support::k_golden_formats;
using qel::test_support::printed_golden;
using qel::test_support::StringTarget;

// Builds a TimePoint from whole seconds plus nanoseconds, cast to the clock's own duration;
// at_seconds(0) is the epoch.
TimePoint at_seconds(std::int64_t secs, std::int64_t nanos = 0) {
  return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(secs) +
                                                                   std::chrono::nanoseconds(nanos)));
}

// Fills every other field with one fixed value, so cases built this way differ only by id and
// balance.
Account account(std::string id, std::uint64_t balance) {
  return {std::move(id), balance, false, "USD", "", 2, 0, std::nullopt};
}

Level3 level3(std::string name) { return {{{std::move(name), {1, 2, 255}}, 7}}; }

// One transfer has steps, a quoted note and nanoseconds; the other has an empty id, no steps, no
// note and epoch time, covering both full and empty fields.
std::vector<Transfer> transfers() {
  return {
      {42, "0a1b", TransferState::Accepted,
       {{"0101", "0202", 500}, {"0202", "0303", 25}}, std::string("rent \"May\""),
       at_seconds(1700000000, 123456789)},
      {43, "", TransferState::Pending, {}, std::nullopt, at_seconds(0)},
  };
}

// One printable value and how to print it.
struct GoldenCase {
  std::string name;
  std::function<PrintResult(ByteTarget&, Format)> print;
  std::function<std::string()> debug;  // empty: no debug golden
};

template <class T>
GoldenCase make_case(std::string name, T value, bool with_debug = false) {
  // One copy of the value lives behind a shared pointer that both lambdas capture, so copying the
  // case never copies the value.
  auto shared = std::make_shared<T>(std::move(value));
  GoldenCase c{std::move(name),
         [shared](ByteTarget& out, Format f) { return print_to(out, *shared, f); }, {}};
  if (with_debug) {
    // The debug golden is the one-line form followed by the pretty form, each ending in a newline.
    c.debug = [shared] { return debug_line(*shared) + "\n" + debug_pretty(*shared) + "\n"; };
  }
  return c;
}

// Cases mix scalars, nested records, empty lists and maps, variant lists, and texts chosen to need
// quoting or escaping in some format.
std::vector<GoldenCase> cases() {
  return {
      make_case("metrics", Metrics{700, 3, 0, 2}, true),
      make_case("accounts", std::vector<Account>{account("0101", 10), account("0202", 0)}),
      make_case("account_issuance",
                Account{"0a0b", 1, true, "EUR", "€", 2, 10, Issuance{1, 2, 3, 4}}, true),
      make_case("account_set", AccountSet{"set-1", "b3duZXI=", {"0101", "0202"}}),
      make_case("account_set_empty", AccountSet{"set-2", "", {}}, true),
      make_case("nested", Level1{"top", {level3("deep"), {level3("a"), level3("b")}}}, true),
      make_case("transfers", transfers(), true),
      make_case("transactions",
                std::vector<Transaction>{Metrics{1, 2, 3, 4}, Heartbeat{}, Metrics{5, 6, 7, 8}},
                true),
      make_case("transactions_update",
                std::vector<Transaction>{Heartbeat{}, AccountUpdate{9, true}}, true),
      make_case("grouped", std::vector<std::vector<Transaction>>{{Heartbeat{}, Metrics{1, 1, 1, 1}},
                                                                  {}, {Heartbeat{}}}),
      make_case("view", View{"v1", {{"b", "x"}, {"a", "y: z"}}, {{"n", 1}}}, true),
      make_case("view_empty_maps", View{"v2", {}, {}}),
      make_case("empty_list", std::vector<Metrics>{}),
      make_case("texts",
                Texts{{"plain", "true", "12", "0123", "0a1b", "1e5", "", "a,b", "say \"hi\"",
                       "it's", "two\nlines", "tab\there", "trailing ", "- dash", "key: value",
                       "#hash", "ünïcödé", "null", "~", "\x01\x7f", "back\\slash"}},
                true),
  };
}

TEST(GoldenTest, EveryFormatOfEveryCase) {
  for (const GoldenCase& c : cases()) {
    for (const auto& f : k_golden_formats) {
      StringTarget out;
      const PrintResult result = c.print(out, f.format);
      // File names join the case name and the format's extension, as metrics.json, or metrics.ron
      // for Raw.
      QEL_EXPECT_GOLDEN(c.name + "." + std::string(f.extension),
                        printed_golden(out.text, result));
    }
    if (c.debug) QEL_EXPECT_GOLDEN(c.name + ".debug", c.debug());
  }
  // Runs after every file is written, so in accept mode the whole set is rewritten before the test
  // is skipped.
  QEL_SKIP_IF_ACCEPTING();
}

}  // namespace
}  // namespace qel::fixtures
