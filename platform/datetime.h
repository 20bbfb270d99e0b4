#pragma once
// Date-time values: a double counting days since 1899-12-30 in local time,
// the fraction being the time of day. Before that day the whole part counts
// the days backwards while the fraction still counts the time forward from
// that day's midnight (-1.25 is 1899-12-29 06:00).
#include <ctime>
#include <string>

namespace platform {

using DateTime = double;

DateTime nowDateTime();
// Local calendar fields; months, days and time fields beyond their range carry
// over as mktime does (month 13 is January of the next year).
DateTime dateTimeFromLocal(int year, int month, int day, int hour = 0, int minute = 0,
                           int second = 0, int msec = 0);
// Unix time <-> date-time in local time.
DateTime dateTimeFromUnix(double unixSeconds);
double dateTimeToUnix(DateTime value);
// The text of a date-time, e.g. for the statistics labels and the log:
// "yyyy-MM-dd hh:mm:ss" with a 24-hour clock, the way Linux system tools print
// local times, the same in every locale. Rounded to the nearest millisecond,
// which is not shown. Empty for values outside the years 1 to 9999 and for
// values that are not numbers.
std::string dateTimeToStr(DateTime value);

} // namespace platform
