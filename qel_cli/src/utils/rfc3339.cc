/*
 * Parses an RFC 3339 timestamp into epoch milliseconds with a one-pass Scanner that consumes
 * fixed-width fields and separators from the front of a string_view. parse_rfc3339_millis calls
 * the scanner steps in the format's order and returns the first failure's reason unchanged. Each
 * field's range is checked as it is read. The day is checked against its month only after all the
 * text is consumed, so trailing input is reported before an impossible day. The date becomes days
 * since 1970 through a civil-to-days formula, then seconds with the offset subtracted.
 */
#include "qel_cli/src/utils/rfc3339.h"

namespace qel::cli {
namespace {

constexpr std::string_view k_too_short = "premature end of input";
constexpr std::string_view k_invalid = "input contains invalid characters";
constexpr std::string_view k_too_long = "trailing input";
constexpr std::string_view k_out_of_range = "input is out of range";

using Fault = tl::unexpected<std::string>;
Fault fault(std::string_view reason) { return Fault(std::string(reason)); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads the text from left to right; each step consumes what it reads.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : rest_(text) {}

  // Exactly `digits` decimal digits.
  tl::expected<int, std::string> number(std::size_t digits) {
    // The length is checked first, so a short text fails as premature end and no digit past the
    // end is read.
    if (rest_.size() < digits) return fault(k_too_short);
    int value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      if (!is_digit(rest_[i])) return fault(k_invalid);
      value = value * 10 + (rest_[i] - '0');
    }
    rest_.remove_prefix(digits);
    return value;
  }
  // A number of `digits` digits within [low, high].
  tl::expected<int, std::string> field(std::size_t digits, int low, int high) {
    auto value = number(digits);
    // A failure from number itself passes through as it is; only a well-formed value is
    // range-checked.
    if (value && (*value < low || *value > high)) return fault(k_out_of_range);
    return value;
  }
  // One of the characters of `allowed`.
  tl::expected<void, std::string> one_of(std::string_view allowed) {
    if (rest_.empty()) return fault(k_too_short);
    if (allowed.find(rest_.front()) == std::string_view::npos) return fault(k_invalid);
    rest_.remove_prefix(1);
    return {};
  }
  // Fraction digits after ".", at least one: the first three are milliseconds, the rest
  // dropped.
  tl::expected<int, std::string> milliseconds() {
    if (rest_.empty()) return fault(k_too_short);
    if (!is_digit(rest_.front())) return fault(k_invalid);
    int millis = 0;
    std::size_t count = 0;
    // Every fraction digit is consumed, but only the first three add to the value; ".123456" gives
    // 123.
    while (!rest_.empty() && is_digit(rest_.front())) {
      if (count < 3) millis = millis * 10 + (rest_.front() - '0');
      ++count;
      rest_.remove_prefix(1);
    }
    // Short fractions are scaled up to milliseconds: ".5" reads 5 with count 1, then multiplies by
    // 10 twice to give 500.
    for (std::size_t i = count; i < 3; ++i) millis *= 10;
    return millis;
  }
  // "Z" or "z" (0), or "+hh:mm" / "-hh:mm" within 23:59, in seconds east of UTC.
  tl::expected<int, std::string> offset() {
    if (rest_.empty()) return fault(k_too_short);
    const char sign = rest_.front();
    if (sign == 'Z' || sign == 'z') {
      rest_.remove_prefix(1);
      return 0;
    }
    if (sign != '+' && sign != '-') return fault(k_invalid);
    rest_.remove_prefix(1);
    // The hours are read unchecked here; their range is judged after the minutes, so "+24:6x"
    // fails as invalid, not out of range.
    auto hours = number(2);
    if (!hours) return hours;
    if (auto colon = one_of(":"); !colon) return tl::unexpected(colon.error());
    if (rest_.size() < 2) return fault(k_too_short);
    if (!is_digit(rest_[0]) || !is_digit(rest_[1])) return fault(k_invalid);
    // A first minute digit of 6 or more means 60 minutes or more.
    if (rest_[0] >= '6') return fault(k_out_of_range);
    const int minutes = (rest_[0] - '0') * 10 + (rest_[1] - '0');
    rest_.remove_prefix(2);
    if (*hours > 23) return fault(k_out_of_range);
    // "+02:00" gives 7200 and "-05:30" gives -19800.
    const int seconds = *hours * 3600 + minutes * 60;
    return sign == '-' ? -seconds : seconds;
  }
  bool starts_with(char c) const { return !rest_.empty() && rest_.front() == c; }
  void skip() { rest_.remove_prefix(1); }
  bool at_end() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

// 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  constexpr int k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month is within 1..12 here, because the caller range-checks it before calling.
  return month == 2 && is_leap_year(year) ? 29 : k_days[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
std::int64_t days_from_civil(int year, int month, int day) {
  // January and February count as months of the year before, so a leap day falls at the end of the
  // counted year.
  const int y = month <= 2 ? year - 1 : year;
  // Rounds the era down for negative years, so -1 lands in era -1, not 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  // Counts months from March: March gives 0 and January gives (153*10+2)/5 = 306.
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // Check with 1970-01-01: y=1969, era 4, year_of_era 369, day_of_era 135080, and 4*146097+135080
  // = 719468, so the result is 0.
  return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

}  // namespace

tl::expected<std::int64_t, std::string> parse_rfc3339_millis(std::string_view text) {
  Scanner in(text);
  // Exactly four digits, so the year is never negative; results below zero come only from dates
  // before 1970.
  auto year = in.number(4);
  if (!year) return tl::unexpected(year.error());
  if (auto dash = in.one_of("-"); !dash) return tl::unexpected(dash.error());
  auto month = in.field(2, 1, 12);
  if (!month) return tl::unexpected(month.error());
  if (auto dash = in.one_of("-"); !dash) return tl::unexpected(dash.error());
  auto day = in.field(2, 1, 31);
  if (!day) return tl::unexpected(day.error());
  if (auto separator = in.one_of("Tt "); !separator) return tl::unexpected(separator.error());
  auto hour = in.field(2, 0, 23);
  if (!hour) return tl::unexpected(hour.error());
  if (auto colon = in.one_of(":"); !colon) return tl::unexpected(colon.error());
  auto minute = in.field(2, 0, 59);
  if (!minute) return tl::unexpected(minute.error());
  if (auto colon = in.one_of(":"); !colon) return tl::unexpected(colon.error());
  // 60 is accepted; it adds one more second below, landing on the same instant as second 0 of the
  // next minute.
  auto second = in.field(2, 0, 60);
  if (!second) return tl::unexpected(second.error());
  int millis = 0;
  if (in.starts_with('.')) {
    in.skip();
    auto fraction = in.milliseconds();
    if (!fraction) return tl::unexpected(fraction.error());
    millis = *fraction;
  }
  auto offset = in.offset();
  if (!offset) return tl::unexpected(offset.error());
  if (!in.at_end()) return fault(k_too_long);
  // Catches days the month lacks, such as 2023-02-29 or 04-31, which the 1..31 check let through.
  if (*day > days_in_month(*year, *month)) return fault(k_out_of_range);

  // days_from_civil is 64-bit, so the multiplication by 86400 and the sum are done in 64 bits.
  const std::int64_t seconds = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 +
                               *minute * 60 + *second - *offset;
  return seconds * 1000 + millis;
}

}  // namespace qel::cli
