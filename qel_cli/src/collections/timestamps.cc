/*
 * Turns unsigned counts of microseconds, milliseconds or whole seconds since the UNIX epoch into
 * UTC calendar text. The two timestamp forms cut their value down to whole seconds with integer
 * division and pass it to format_utc_seconds. That function splits the seconds into a day count
 * and the seconds within the day, and civil_from_days turns the day count into year, month and
 * day.
 */
#include "qel_cli/src/collections/timestamps.h"

#include <cstdio>

namespace qel::collections {
namespace {

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The proleptic Gregorian date of a day count since 1970-01-01 (days are never negative here).
CivilDate civil_from_days(std::int64_t days) {
  // The count is moved so that years start in March and the leap day falls last in each year;
  // 146097 is the number of days in a 400-year Gregorian cycle. Example: 1700000000 s gives 19675
  // days, so 739143, era 5, day_of_era 8658, year_of_era 23, day_of_year 258, mp 8, day 14, month
  // 11 and year 2023.
  days += 719468;
  const std::int64_t era = days / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned mp = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they add one to the year.
  const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2);
  return {year, month, day};
}

}  // namespace

std::string format_utc_seconds(std::uint64_t seconds, char between_date_and_time) {
  const CivilDate date = civil_from_days(static_cast<std::int64_t>(seconds / 86400));
  const std::uint64_t in_day = seconds % 86400;
  char buffer[64];
  // Example: 80000 seconds into the day print as 22:13:20. Year 10000 prints as "+10000", and
  // years below 1000 are padded to four digits.
  std::snprintf(buffer, sizeof buffer, "%s%04lld-%02u-%02u%c%02u:%02u:%02u",
                date.year > 9999 ? "+" : "", static_cast<long long>(date.year), date.month,
                date.day, between_date_and_time, static_cast<unsigned>(in_day / 3600),
                static_cast<unsigned>(in_day / 60 % 60), static_cast<unsigned>(in_day % 60));
  return buffer;
}

std::string format_timestamp(std::uint64_t micros) {
  return format_utc_seconds(micros / 1000000, 'T') + " UTC";
}

std::string format_timestamp_ms(std::uint64_t millis) {
  return format_utc_seconds(millis / 1000, 'T') + " UTC";
}

}  // namespace qel::collections
