#pragma once
// Date-time values: a double counting days since 1899-12-30 in local time,
// the fraction being the time of day.
#include <ctime>
#include <string>

namespace platform {

using DateTime = double;

DateTime nowDateTime();
DateTime dateTimeFromLocal(int year, int month, int day, int hour = 0, int minute = 0,
                           int second = 0, int msec = 0);
// Unix time <-> date-time in local time.
DateTime dateTimeFromUnix(double unixSeconds);
double dateTimeToUnix(DateTime value);
// The system's short date and time format, e.g. for the statistics labels.
std::string dateTimeToStr(DateTime value);

} // namespace platform
