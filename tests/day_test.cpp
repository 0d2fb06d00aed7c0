// The tunnel of the day: which texts are dates, and the seed each date's tunnel has, pinned so
// that the page and the tools of every build fly the same tunnel on the same date.
#include <gtest/gtest.h>

#include <string>

#include "runs/day.h"
#include "runs/link.h"

namespace {

// The seeds are pinned: a change to them would give every visitor of a date another tunnel
// than the one its links and scores were made on.
TEST(Day, ReadsRealDatesAndPinsTheirSeeds) {
    struct Case {
        const char* date;
        int64_t days;
        uint32_t seed;
    };
    const Case cases[] = {
        {"1970-01-01", 0, 0u},
        {"1970-01-02", 1, 1364076727u},
        {"2000-02-29", 11016, 4014541435u}, // a leap day of a year divisible by 400
        {"2024-02-29", 19782, 2320182525u},
        {"2027-01-02", 20820, 4234428738u},
        {"2027-01-03", 20821, 3500705739u},
        {"2100-03-01", 47541, 733679879u}, // 2100 is no leap year: 28 February is followed by this
        {"9999-12-31", 2932896, 3255620611u},
    };
    for (const Case& c : cases) {
        int64_t days = -1;
        ASSERT_TRUE(readDay(c.date, days)) << c.date;
        EXPECT_EQ(days, c.days) << c.date;
        EXPECT_EQ(daySeed(days), c.seed) << c.date;
    }
}

TEST(Day, RefusesWhatIsNoRealDate) {
    for (const char* text :
         {"2027-02-29", "2100-02-29", "2027-13-01", "2027-00-10", "2027-04-31", "2027-01-00",
          "2027-01-32", "27-1-1", "2027-1-01", "2027-01-1", "2027-01-02x", " 2027-01-02",
          "2027-01-02 ", "2027/01/02", "+027-01-02", "1969-12-31", "", "2027-01-0\xd9"}) {
        int64_t days = 0;
        EXPECT_FALSE(readDay(text, days)) << text;
    }
}

// The page's address and the tools' links read a date one way: its tunnel, or one line of why.
TEST(Day, ALinkOfADateFliesItsTunnel) {
    RunLink link;
    std::string why;
    std::string fragment = "day=2027-01-02";
    ASSERT_TRUE(readLink(fragment.data(), fragment.size(), link, why)) << why;
    EXPECT_EQ(link.kind, LINK_SEED);
    EXPECT_EQ(link.seed, 4234428738u);
    EXPECT_EQ(link.day, "2027-01-02");
    for (std::string bad : {"day=2027-02-29", "day=", "day=2027-01-02#", "day=27-1-1"}) {
        EXPECT_FALSE(readLink(bad.data(), bad.size(), link, why)) << bad;
        EXPECT_EQ(why, "its date is not a real date written YYYY-MM-DD") << bad;
        EXPECT_EQ(link.kind, LINK_NONE) << bad;
    }
}

} // namespace
