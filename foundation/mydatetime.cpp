#include "foundation/mydatetime.h"

#include <time.h>

#include <chrono>
#include <cmath>

namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr double kUnixEpochDays = 25569.0;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

long UtcOffsetSeconds(time_t at) {
  tm local{};
  localtime_r(&at, &local);
  return local.tm_gmtoff;
}

}  // namespace

TDateTime MyEncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                           int32_t second, int32_t ms) {
  const double days = static_cast<double>(DaysFromCivil(year, month, day)) + kUnixEpochDays;
  return days + (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / 86400000.0;
}

TDateTime MyDateTime_FromUnix(double unixSeconds) {
  const time_t whole = static_cast<time_t>(std::floor(unixSeconds));
  const double local = unixSeconds + static_cast<double>(UtcOffsetSeconds(whole));
  return local / 86400.0 + kUnixEpochDays;
}

double MyDateTime_ToUnix(TDateTime value) {
  const double localSeconds = (value - kUnixEpochDays) * 86400.0;
  // The offset of the moment itself; close enough at a change of summer time.
  const long offset = UtcOffsetSeconds(static_cast<time_t>(std::floor(localSeconds)));
  return localSeconds - static_cast<double>(offset);
}

TDateTime MyNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return MyDateTime_FromUnix(std::chrono::duration<double>(now).count());
}

int32_t MyDaysBetween(TDateTime a, TDateTime b) {
  // Half a millisecond of slack so a span of exactly n days is not counted as n - 1.
  return static_cast<int32_t>(std::trunc(std::fabs(a - b) + 0.5 / 86400000.0));
}
