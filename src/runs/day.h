// The tunnel of the day: a UTC date written YYYY-MM-DD, read and checked, and the seed of that
// date's tunnel, the same for the page and the tools.
#pragma once

#include <cstdint>
#include <string>

// The first and last years a date may have: four digits, from the clock's first year on.
constexpr int64_t FIRST_DAY_YEAR = 1970;
constexpr int64_t LAST_DAY_YEAR = 9999;

// Reads `text` as a real date of the Gregorian calendar, exactly "YYYY-MM-DD" (four, two and
// two digits, 1970-01-01 to 9999-12-31): `days` is then the count of days since 1970-01-01.
// False for anything else: a month or day out of range, a 29 February of a common year, fewer
// or more digits, or any character before or after.
bool readDay(const std::string& text, int64_t& days);
// The seed of that day's tunnel: the count of days since 1970-01-01 mixed through a fixed 32-bit
// hash (MurmurHash3's finaliser), so that neighbouring days fly unlike tunnels.
uint32_t daySeed(int64_t days);
