// Database timestamps, the comparison of two databases by them, and whose
// database it is.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "data/DatabaseManagerTestSupport.h"
#include "data/DatabaseTimestamp.h"
#include "engine/Clock.h"

namespace Mirvel::Data {
namespace {

using Testing::Device;

// The default of zero milliseconds fits the whole-second cases; only those that test fractions
// pass a seventh value.
std::int64_t Utc(int year, int month, int day, int hour, int minute, int second, int millisecond = 0) {
  return Engine::Clock::ToUnixMillis({year, month, day, hour, minute, second, millisecond});
}

TEST(DatabaseTimestamp, NowIsWrittenFromTheWorldClockAndReadBackToTheSameInstant) {
  Device device;
  device.world.GetClock().SetWallClockStart(Utc(2024, 3, 5, 14, 7, 9));
  // With this offset, local time would be 15:37:09, so a writer that used it would fail the next
  // check.
  device.world.GetClock().SetUtcOffsetMinutes(90);  // local time does not enter
  EXPECT_EQ(device.manager->NowUTCFormatted(), "2024-03-05T14-07-09Z");
  EXPECT_EQ(DatabaseManager::FromUTCFormatted("2024-03-05T14-07-09Z"), Utc(2024, 3, 5, 14, 7, 9));

  // 14:07:09 plus 61.5 s is 14:08:10.5, and the text must say 10: the fraction is cut off, not
  // rounded up to 11.
  device.world.RunFor(61.5, 0.5);
  EXPECT_EQ(device.manager->NowUTCFormatted(), "2024-03-05T14-08-10Z") << "milliseconds dropped";
  // With 999 ms left over, rounding would carry through every field and give the first second of
  // 2000.
  EXPECT_EQ(device.manager->NowUTCFormatted(Utc(1999, 12, 31, 23, 59, 59, 999)), "1999-12-31T23-59-59Z");
  // Year 1 needs its leading zeros to read back, 1969 gives a negative millisecond count, and 9999
  // is the last year that fits four digits.
  for (const std::int64_t t : {Utc(1, 1, 1, 0, 0, 0), Utc(1969, 7, 20, 20, 17, 40), Utc(9999, 12, 31, 23, 59, 59)})
    EXPECT_EQ(DatabaseManager::FromUTCFormatted(device.manager->NowUTCFormatted(t)), t);
}

// The dashed form is strict: it needs the T, both time dashes and the final Z. The colon form is
// freer and also takes a space, a fraction, an offset or no zone at all, which then counts as UTC.
// Mixing the two forms is refused.
TEST(DatabaseTimestamp, ReadsTheDashedAndTheUniversalFormsAndRefusesTheRest) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> expected;
  };
  // An offset is subtracted: 16:07:09+02:00 is 14:07:09 UTC. Dates are checked against the
  // calendar, so 29 February reads in 2024 but not in 2023, and hour 24 or a trailing space is
  // refused.
  const Case cases[] = {
      {"2024-03-05T14-07-09Z", Utc(2024, 3, 5, 14, 7, 9)},
      {"2024-03-05T14:07:09Z", Utc(2024, 3, 5, 14, 7, 9)},
      {"2024-03-05 14:07:09Z", Utc(2024, 3, 5, 14, 7, 9)},
      {"2024-03-05T14:07:09", Utc(2024, 3, 5, 14, 7, 9)},
      {"2024-03-05T14:07:09.25Z", Utc(2024, 3, 5, 14, 7, 9, 250)},
      {"2024-03-05T16:07:09+02:00", Utc(2024, 3, 5, 14, 7, 9)},
      {"2024-03-05", Utc(2024, 3, 5, 0, 0, 0)},
      {"2024-02-29T00-00-00Z", Utc(2024, 2, 29, 0, 0, 0)},
      {"0001-01-01T00-00-00Z", DatabaseTimestamp::kEarliestUnixMillis},
      {"2023-02-29T00-00-00Z", std::nullopt},
      {"2024-13-01T00-00-00Z", std::nullopt},
      {"2024-03-05T24-00-00Z", std::nullopt},
      {"2024-03-05T14-07-09", std::nullopt},
      {"2024-03-05 14-07-09Z", std::nullopt},
      {"2024-03-05T14-07:09Z", std::nullopt},
      {"2024-03-05T14-07-09Z ", std::nullopt},
      {"05.03.2024", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DatabaseManager::FromUTCFormatted(c.text), c.expected);
  }
}

// The result describes the other database, so Newer means that the current one is behind. Instants
// are compared rather than texts, and a missing or unreadable stamp on either side gives Unknown.
TEST(DatabaseTimestamp, ComparesAnotherDatabaseWithTheCurrentOne) {
  struct Case {
    const char* name;
    std::optional<std::string> current;
    std::optional<std::string> other;
    DatabaseVersion expected;
  };
  const Case cases[] = {
      {"other newer", "2024-03-05T14-07-09Z", "2024-03-05T14-07-10Z", DatabaseVersion::Newer},
      {"other older", "2024-03-05T14-07-09Z", "2023-12-31T23-59-59Z", DatabaseVersion::Older},
      {"same", "2024-03-05T14-07-09Z", "2024-03-05T14-07-09Z", DatabaseVersion::Same},
      {"same instant, other form", "2024-03-05T14-07-09Z", "2024-03-05T14:07:09Z", DatabaseVersion::Same},
      {"other has none", "2024-03-05T14-07-09Z", std::nullopt, DatabaseVersion::Unknown},
      {"current has none", std::nullopt, "2024-03-05T14-07-09Z", DatabaseVersion::Unknown},
      {"other unreadable", "2024-03-05T14-07-09Z", "yesterday", DatabaseVersion::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device device;
    // The reset comes before the write below, which needs a current database to put the timestamp
    // in.
    device.manager->ResetToEmptyDatabase();
    device.manager->GetVarevedodoData()->timestamp = c.current;
    DataRoot other;
    other.timestamp = c.other;
    EXPECT_EQ(device.manager->GetDatabaseVersionComparedToCurrent(&other), c.expected);
  }
  Device device;
  EXPECT_EQ(device.manager->GetDatabaseVersionComparedToCurrent(nullptr), DatabaseVersion::Unknown);
}

TEST(DatabaseTimestamp, ADatabaseBelongsOnlyToTheExactLogin) {
  Device device;
  device.manager->ResetToEmptyDatabase();
  // An empty login must not match the absent one; otherwise a caller without a login would own a
  // database that names nobody.
  EXPECT_FALSE(device.manager->BelongsToLogin("")) << "no login stored";
  device.manager->GetVarevedodoData()->login = "ann@x.de";
  EXPECT_TRUE(device.manager->BelongsToLogin("ann@x.de"));
  EXPECT_FALSE(device.manager->BelongsToLogin("Ann@x.de"));
  EXPECT_FALSE(device.manager->BelongsToLogin("ann@x.de "));
}

}  // namespace
}  // namespace Mirvel::Data
