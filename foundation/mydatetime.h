#pragma once

#include <cstdint>

// Date-time as the library keeps it: days since 30 December 1899, the fraction
// of a day as the time. Local time unless a routine says otherwise.
using TDateTime = double;

TDateTime MyNow();
// Unix seconds (UTC) to a local date-time.
TDateTime MyDateTime_FromUnix(double unixSeconds);
// A local date-time back to Unix seconds.
double MyDateTime_ToUnix(TDateTime value);
TDateTime MyEncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour = 0,
                           int32_t minute = 0, int32_t second = 0, int32_t ms = 0);
// Whole days between two moments, whichever comes first.
int32_t MyDaysBetween(TDateTime a, TDateTime b);
