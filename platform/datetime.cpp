/*
 * Converts between calendar fields, Unix time and the day-count DateTime, doing the date
 * arithmetic in integers and keeping the time of day as the fraction. daysFromCivil and
 * civilFromDays translate between dates and day numbers, and combine and split pack and unpack a
 * day and its time under the convention for negative days. The local-time conversions go through
 * localtime_r and mktime, so the zone rules apply.
 */
#include "platform/datetime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace platform {

namespace {

constexpr int64_t kMsPerDay = 86400000;
// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kUnixEpochDays = 25569;
// 0001-01-01 and 9999-12-31 as date-time days.
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // January and February count as the end of the previous year, so the leap day is the last day
    // of the shifted year; daysFromCivil(1970, 1, 1) traces to 719468 - 719468 = 0.
    y -= m <= 2;
    // Rounds the era down for negative years, as plain division would round toward zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int64_t* y, int* m, int* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2);
}

int64_t floorDiv(int64_t a, int64_t b) {
    // Example: floorDiv(-1, 12) is -1, where -1 / 12 in C++ is 0.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// A day number and a time of day (in days, 0 to below 1) as one value.
DateTime combine(int64_t days, double timeOfDay) {
    // Example: day -1 with time 0.25 gives -1.25.
    return days >= 0 ? static_cast<double>(days) + timeOfDay
                     : static_cast<double>(days) - timeOfDay;
}

// The day and the millisecond of that day; false for values that are no date.
bool split(DateTime value, int64_t* days, int64_t* ms) {
    // The range allows one day beyond each end; dateTimeToStr narrows it again.
    if (!std::isfinite(value) || value < kFirstDay - 1 || value > kLastDay + 1)
        return false;
    *days = static_cast<int64_t>(std::trunc(value));
    *ms = std::llround(std::fabs(value - static_cast<double>(*days)) * kMsPerDay);
    // Rounding can reach a full day, for example 0.9999999999; that becomes 00:00 of the next day.
    if (*ms >= kMsPerDay) {
        *ms -= kMsPerDay;
        *days += 1;
    }
    return true;
}

} // namespace

DateTime dateTimeFromLocal(int year, int month, int day, int hour, int minute, int second,
                           int msec) {
    const int64_t m0 = static_cast<int64_t>(month) - 1;
    // Month 13 becomes January of year + 1, and month 0 becomes December of year - 1.
    const int64_t y = year + floorDiv(m0, 12);
    const int64_t m = m0 - floorDiv(m0, 12) * 12 + 1;
    // Days past the month's end are simply added, so day 32 of January is 1 February.
    int64_t days = daysFromCivil(y, m, 1) + (day - 1) + kUnixEpochDays;
    int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    // Floor division carries negative times as well: hour -1 gives 23:00 of the previous day.
    days += floorDiv(ms, kMsPerDay);
    ms -= floorDiv(ms, kMsPerDay) * kMsPerDay;
    return combine(days, static_cast<double>(ms) / kMsPerDay);
}

DateTime dateTimeFromUnix(double unixSeconds) {
    if (!std::isfinite(unixSeconds))
        return NAN;
    const double whole = std::floor(unixSeconds);
    // Flooring keeps the remaining fraction positive for negative times: -0.5 s becomes second -1
    // plus 0.5.
    const time_t t = static_cast<time_t>(whole);
    tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    const int64_t days =
        daysFromCivil(local.tm_year + 1900LL, local.tm_mon + 1, local.tm_mday) + kUnixEpochDays;
    const double seconds =
        local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + (unixSeconds - whole);
    return combine(days, seconds / 86400.0);
}

double dateTimeToUnix(DateTime value) {
    int64_t days = 0;
    int64_t ms = 0;
    if (!split(value, &days, &ms))
        return NAN;
    int64_t y = 0;
    int m = 0;
    int d = 0;
    civilFromDays(days - kUnixEpochDays, &y, &m, &d);
    tm local{};
    local.tm_year = static_cast<int>(y - 1900);
    local.tm_mon = m - 1;
    local.tm_mday = d;
    local.tm_hour = static_cast<int>(ms / 3600000);
    local.tm_min = static_cast<int>(ms / 60000 % 60);
    local.tm_sec = static_cast<int>(ms / 1000 % 60);
    local.tm_isdst = -1; // let the zone rules decide
    const time_t t = mktime(&local);
    return static_cast<double>(t) + static_cast<double>(ms % 1000) / 1000.0;
}

DateTime nowDateTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // The nanoseconds become the fraction of a second.
    return dateTimeFromUnix(static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9);
}

std::string dateTimeToStr(DateTime value) {
    int64_t days = 0;
    int64_t ms = 0;
    // Only the years 1 to 9999 print, without split's one-day margin.
    if (!split(value, &days, &ms) || days < kFirstDay || days > kLastDay)
        return {};
    int64_t y = 0;
    int m = 0;
    int d = 0;
    civilFromDays(days - kUnixEpochDays, &y, &m, &d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(y), m, d,
                  static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
                  static_cast<int>(ms / 1000 % 60));
    return buf;
}

} // namespace platform
