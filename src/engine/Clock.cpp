/*
 * Advances scaled and unscaled time frame by frame and derives calendar time from it. The date is
 * the start instant plus unscaled time, so the time scale doesn't affect it and it stands still
 * between BeginFrame calls. Conversions go through whole days since 1970 and the milliseconds left
 * in the day.
 */
#include "engine/Clock.h"

#include <cmath>

namespace Mirvel::Engine {

namespace {
// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  // Years run from March so that the leap day comes last; January and February count to the year
  // before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March 1 gives 0 and January 1 gives (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Taking out leap days first keeps an era's last day in its last year: (146096 - 100 + 4 - 1) /
  // 365 = 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// 2026-01-01T00:00:00Z: a fixed default so runs are repeatable.
constexpr std::int64_t kDefaultStartUnixMillis = 1767225600000LL;
}  // namespace

Clock::Clock() : startUnixMillis_(kDefaultStartUnixMillis) {}

void Clock::BeginFrame(double unscaledDelta) {
  // A negative step would run unscaled time, and with it the date, backwards.
  if (unscaledDelta < 0) unscaledDelta = 0;
  ++frameCount_;
  inFrame_ = true;
  unscaledDeltaTime_ = unscaledDelta;
  unscaledTime_ += unscaledDelta;
  deltaTime_ = unscaledDelta * timeScale_;
  time_ += deltaTime_;
}

std::int64_t Clock::UnixMillisNow() const {
  return startUnixMillis_ + static_cast<std::int64_t>(std::llround(unscaledTime_ * 1000.0));
}

DateTime Clock::UtcNow() const { return FromUnixMillis(UnixMillisNow()); }

DateTime Clock::LocalNow() const {
  return FromUnixMillis(UnixMillisNow() + static_cast<std::int64_t>(utcOffsetMinutes_) * 60000);
}

DateTime Clock::FromUnixMillis(std::int64_t ms) {
  std::int64_t days = ms / 86400000;
  std::int64_t rem = ms % 86400000;
  // Division rounds towards zero, so times before 1970 borrow a day: -1 ms becomes day -1 with
  // 86399999 ms, which is 23:59:59.999.
  if (rem < 0) {
    rem += 86400000;
    --days;
  }
  DateTime dt;
  CivilFromDays(days, dt.year, dt.month, dt.day);
  dt.hour = static_cast<int>(rem / 3600000);
  dt.minute = static_cast<int>(rem / 60000 % 60);
  dt.second = static_cast<int>(rem / 1000 % 60);
  dt.millisecond = static_cast<int>(rem % 1000);
  return dt;
}

std::int64_t Clock::ToUnixMillis(const DateTime& dt) {
  std::int64_t days = DaysFromCivil(dt.year, static_cast<unsigned>(dt.month), static_cast<unsigned>(dt.day));
  return ((days * 24 + dt.hour) * 60 + dt.minute) * 60000LL + dt.second * 1000LL + dt.millisecond;
}

}  // namespace Mirvel::Engine
